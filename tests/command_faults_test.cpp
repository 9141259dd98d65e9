// Every step that stop, switch, archive and config take on the files after
// start-up (each write, sync, truncate and whole-file replacement step),
// failed in turn: once, as a disk that refuses one request, and for good,
// as a disk that is gone from that step on. What the user reads must agree
// with what the files hold afterwards: a change reported made is there, a
// change reported failed is there whole or not at all, and nothing else
// moved. The clock stands at Tuesday 2024-03-05 14:00 in Europe/Berlin.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "config/config.h"
#include "platform/file.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_dir.h"
#include "store/db.h"
#include "tests/report_fixture.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"

namespace kavo::testing {
namespace {

using platform::testing::FaultFileSystem;
using platform::testing::TempDir;
using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

// How the chosen step fails.
enum class Fault {
  kOnce,      // that step alone; the ones after it go through
  kFromThen,  // that step and every later one
  kTorn,      // the same, and a write at that step leaves its first half
};

std::string FaultName(Fault fault) {
  switch (fault) {
    case Fault::kOnce:
      return "FailedOnce";
    case Fault::kFromThen:
      return "FailedFromThenOn";
    case Fault::kTorn:
      return "TornFromThenOn";
  }
  return "";
}

void PrintTo(Fault fault, std::ostream* os) { *os << FaultName(fault); }

// The texts a failed step reaches the user as: the file system's own, or
// wrapped by the store for a failed growth of the file and its sync.
std::vector<std::string> ErrorTexts(Fault fault) {
  const std::string text = fault == Fault::kOnce ? "injected failure" : "injected crash";
  return {text, "file resize error: " + text, "file sync error: " + text};
}

// One change a command reports on: what it prints when the change is made
// and when it fails, and the entry or setting it changes.
struct Change {
  std::string done;
  // "{error}" stands for the error's text, "{uuid}" for the entry's uuid.
  std::string failed;
  std::string entry;    // the entry's bucket name (its start text), or ""
  std::string setting;  // the setting's key, or ""
  // Not attempted, and so printing nothing, once an earlier change failed.
  bool needsEarlier = false;
  // A move between the two files: a failure may leave a copy in each.
  bool betweenFiles = false;
};

enum class Files { kOneRunning, kTwoRunning, kTwoFinished, kChangedSettings };

struct FaultCase {
  std::string name;
  Files files;  // what the home holds before the command
  std::vector<std::string> args;
  std::string input;
  std::string head;  // printed before the changes
  std::vector<Change> changes;
  std::string tail;  // printed after them
  // Running the command again without faults ends where a run without
  // faults ends.
  bool rerunCompletes;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string k0900 = "2024-03-05T09:00:00+01:00";
const std::string k1000 = "2024-03-05T10:00:00+01:00";
const std::string k1400 = "2024-03-05T14:00:00+01:00";
const std::string kYesterday0900 = "2024-03-04T09:00:00+01:00";
const std::string kYesterday1100 = "2024-03-04T11:00:00+01:00";

Change Stop(const std::string& done, const std::string& entry) {
  return {done, "{error}\n", entry, "", false, false};
}

Change Archive(const std::string& entry) {
  return {".", ".Error archiving entry ({uuid}){error}", entry, "", false, true};
}

Change Reset(const std::string& key, bool first) { return {"", "{error}\n", "", key, !first}; }

const std::string kStoppedA = "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n";
const std::string kStoppedB = "Stopped: 10:00 - 14:00 ( 4h  0m  0s)  [ b ] \n";

const FaultCase kCases[] = {
    {"Stop", Files::kOneRunning, {"stop"}, "", "", {Stop(kStoppedA, k0900)}, "", true},
    {"StopAll",
     Files::kTwoRunning,
     {"stop", "@all"},
     "",
     "",
     {Stop(kStoppedB, k1000), Stop(kStoppedA, k0900)},
     "",
     true},
    {"Switch",
     Files::kTwoRunning,
     {"switch", "+m"},
     "",
     "",
     {Stop(kStoppedB, k1000),
      Stop(kStoppedA, k0900),
      {"Started: 14:00 - **:** [ m ]\n", "{error}\n", k1400, "", true, false}},
     "",
     false},
    {"Archive",
     Files::kTwoFinished,
     {"archive", "2024-03-05"},
     "",
     "Archive all timers before 2024-03-05 00:00:00 +0100 CET ",
     {Archive(kYesterday1100), Archive(kYesterday0900)},
     "Done\n",
     true},
    {"ConfigSetter",
     Files::kChangedSettings,
     {"config", "roundto=15m"},
     "",
     "",
     {{"Rounding set to 15m\n", "{error}\n", "", "roundto"}},
     "",
     true},
    {"ConfigReset",
     Files::kChangedSettings,
     {"config", "reset"},
     "Y\n",
     "Are you sure you want to reset your configuration? (Y/[N])\nResetting Configuration...\n",
     {Reset("dbdir", true), Reset("dbname", false), Reset("dbarchname", false),
      Reset("roundto", false)},
     "",
     true},
};

// What the files hold: each entry by its bucket name, as
// "<category> <uuid> <entry without uuid>" for every category holding one
// (an unreadable one as "<category> unreadable: <error>"), and the
// settings.
struct Stored {
  std::map<std::string, std::set<std::string>> entries;
  std::map<std::string, std::string> settings;
  std::set<std::string> files;  // names in the configuration directory
};

// "<uuid> <entry without uuid>", or "unreadable: <error>".
std::string EntryText(const platform::Result<timeentries::TimeEntry>& e) {
  if (!e.ok()) return "unreadable: " + e.err.message();
  const timeentries::TimeEntry bare("", e.value.GetStart(), e.value.GetEnd(), e.value.GetTags());
  return e.value.GetUUID() + " " + bare.String();
}

// Where the database files lie.
struct Location {
  std::string dir, main, archive;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// How each change ended, as the output tells it.
enum class Ended { kDone, kFailed, kNotTried };

class CommandFaultTest : public ReportTest,
                         public ::testing::WithParamInterface<std::tuple<FaultCase, Fault>> {
 protected:
  void lay(Files files) {
    runOk({"help"});
    switch (files) {
      case Files::kOneRunning:
        running(at(2024, 3, 5, 9, 0), {"a"});
        break;
      case Files::kTwoRunning:
        running(at(2024, 3, 5, 9, 0), {"a"});
        running(at(2024, 3, 5, 10, 0), {"b"});
        break;
      case Files::kTwoFinished:
        finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0), {"a"});
        finished(at(2024, 3, 4, 11, 0), at(2024, 3, 4, 12, 0), {"b"});
        break;
      case Files::kChangedSettings: {
        const std::string other = harness().home() + "/other";
        std::filesystem::create_directory(other);
        runOk({"config", "dbdir=" + other, "dbname=a.db", "dbarchname=b.db", "roundto=5m"});
        runOk({"help"});  // makes the database files in their new place
        break;
      }
    }
  }

  // Keeps the home as it is now, byte for byte, so that every run starts
  // from the same files (the same uuids included).
  void keepHome() {
    std::filesystem::copy(harness().home(), kept_.path(), std::filesystem::copy_options::recursive);
  }

  void restoreHome() {
    for (const auto& e : std::filesystem::directory_iterator(harness().home())) {
      std::filesystem::remove_all(e.path());
    }
    std::filesystem::copy(kept_.path(), harness().home(), std::filesystem::copy_options::recursive);
  }

  // The steps start-up takes on the files as they are now.
  uint64_t startUpSteps() {
    restoreHome();
    FaultFileSystem counting(platform::PosixFileSystem());
    harness().useFileSystem(&counting);
    runOk({"help"});
    harness().useFileSystem(nullptr);
    return counting.counts.steps;
  }

  // Runs the command on the kept home with the files going through `fs`.
  Outcome runCommand(const FaultCase& c, platform::FileSystem* fs) {
    restoreHome();
    harness().useFileSystem(fs);
    Outcome o = run(c.args, c.input);
    harness().useFileSystem(nullptr);
    return o;
  }

  std::map<std::string, std::string> settings() {
    std::map<std::string, std::string> values;
    platform::Result<config::Config> cfg = config::NewConfig("kavo", harness().env());
    EXPECT_TRUE(cfg.ok()) << "the settings file: " << cfg.err.message();
    for (const std::string& key : cfg.value.GetKeyList()) values[key] = cfg.value.Get(key);
    return values;
  }

  Stored stored(const Location& at) {
    Stored s;
    s.settings = settings();
    for (const auto& e : std::filesystem::directory_iterator(configDir())) {
      s.files.insert(e.path().filename().string());
    }
    // The bucket names first, through the store: an entry that the model
    // could not read would be left out of its collections silently.
    std::vector<std::pair<int, std::string>> names;
    for (int category : {TypeCurrent, TypeRecent, TypeArchive}) {
      const std::string file = at.dir + (category == TypeArchive ? at.archive : at.main);
      auto db = store::DB::Open(file, 0600, nullptr);
      EXPECT_TRUE(db.ok()) << file << ": " << db.err.message();
      if (!db.ok()) continue;
      auto list = db.value->GetBucketList({timeentries::TypeToString(category)});
      EXPECT_TRUE(list.ok()) << file << ": " << list.err.message();
      for (const std::string& name : list.value) names.emplace_back(category, name);
    }
    std::ostringstream sink;
    auto kdb = timeentries::LoadDatabase(at.dir, at.main, at.archive, sink);
    EXPECT_TRUE(kdb.ok()) << sink.str();
    if (!kdb.ok()) return s;
    for (const auto& [category, name] : names) {
      s.entries[name].insert(std::to_string(category) + " " +
                             EntryText(kdb.value->dbGetTimeEntry(category, name)));
    }
    return s;
  }

  // Every way of ending the changes whose report is exactly `out`.
  std::vector<std::vector<Ended>> readings(const FaultCase& c, Fault fault,
                                           const std::map<std::string, std::string>& uuids,
                                           const std::string& out) {
    std::vector<std::vector<Ended>> found;
    std::vector<Ended> ended;
    std::function<void(const std::string&, bool)> walk = [&](const std::string& said,
                                                             bool anyFailed) {
      if (out.compare(0, said.size(), said) != 0) return;
      const size_t i = ended.size();
      if (i == c.changes.size()) {
        if (said + c.tail == out) found.push_back(ended);
        return;
      }
      const Change& change = c.changes[i];
      if (change.needsEarlier && anyFailed) {
        ended.push_back(Ended::kNotTried);
        walk(said, anyFailed);
        ended.pop_back();
        return;
      }
      ended.push_back(Ended::kDone);
      walk(said + change.done, anyFailed);
      ended.back() = Ended::kFailed;
      const std::string uuid = uuids.count(change.entry) ? uuids.at(change.entry) : "";
      for (const std::string& error : ErrorTexts(fault)) {
        walk(said + Replace(Replace(change.failed, "{error}", error), "{uuid}", uuid), true);
      }
      ended.pop_back();
    };
    walk(c.head, false);
    return found;
  }

 private:
  TempDir kept_;
};

// The uuid of each entry, by bucket name, from what the files held.
std::map<std::string, std::string> UUIDs(const Stored& s) {
  std::map<std::string, std::string> uuids;
  for (const auto& [name, copies] : s.entries) {
    const std::string& any = *copies.begin();
    const size_t from = any.find(' ') + 1;
    uuids[name] = any.substr(from, any.find(' ', from) - from);
  }
  return uuids;
}

// `copies` with the uuids blanked: a new entry's uuid is new in every run.
std::set<std::string> WithoutUUIDs(const std::set<std::string>& copies) {
  std::set<std::string> blanked;
  for (const std::string& copy : copies) {
    const size_t from = copy.find(' ') + 1;
    blanked.insert(copy.substr(0, from) + copy.substr(copy.find(' ', from)));
  }
  return blanked;
}

std::set<std::string> Get(const std::map<std::string, std::set<std::string>>& m,
                          const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::set<std::string>{} : it->second;
}

std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? "<absent>" : it->second;
}

// Why `now` does not agree with what the files held before the command
// (`before`) and after a run without faults (`after`), given how each
// change ended; "" when it agrees.
std::string FilesDisagree(const FaultCase& c, const std::vector<Ended>& ended, const Stored& before,
                          const Stored& after, const Stored& now) {
  std::map<std::string, std::pair<const Change*, Ended>> byEntry, bySetting;
  for (size_t i = 0; i < c.changes.size(); ++i) {
    if (!c.changes[i].entry.empty()) byEntry[c.changes[i].entry] = {&c.changes[i], ended[i]};
    if (!c.changes[i].setting.empty()) bySetting[c.changes[i].setting] = {&c.changes[i], ended[i]};
  }
  std::string why;

  std::set<std::string> names;
  for (const Stored* s : {&before, &after, &now}) {
    for (const auto& [name, copies] : s->entries) names.insert(name);
  }
  for (const std::string& name : names) {
    // Only entries that were there before keep their uuid from run to run.
    const bool isNew = before.entries.count(name) == 0;
    auto view = [isNew](const std::set<std::string>& copies) {
      return isNew ? WithoutUUIDs(copies) : copies;
    };
    const std::set<std::string> was = view(Get(before.entries, name));
    const std::set<std::string> will = view(Get(after.entries, name));
    const std::set<std::string> is = view(Get(now.entries, name));
    std::vector<std::set<std::string>> allowed = {was};
    if (auto it = byEntry.find(name); it != byEntry.end()) {
      const auto [change, how] = it->second;
      if (how == Ended::kDone) allowed = {will};
      if (how == Ended::kFailed) {
        allowed = {was, will};
        std::set<std::string> both = was;
        both.insert(will.begin(), will.end());
        if (change->betweenFiles) allowed.push_back(both);
      }
    }
    if (std::find(allowed.begin(), allowed.end(), is) == allowed.end()) {
      why += "the entry " + name + " is held as " + ::testing::PrintToString(is) +
             "; before: " + ::testing::PrintToString(was) +
             "; without faults: " + ::testing::PrintToString(will) + "\n";
    }
  }

  std::set<std::string> keys;
  for (const Stored* s : {&before, &after, &now}) {
    for (const auto& [key, value] : s->settings) keys.insert(key);
  }
  for (const std::string& key : keys) {
    const std::string was = Get(before.settings, key);
    const std::string will = Get(after.settings, key);
    const std::string is = Get(now.settings, key);
    std::vector<std::string> allowed = {was};
    if (auto it = bySetting.find(key); it != bySetting.end()) {
      if (it->second.second == Ended::kDone) allowed = {will};
      if (it->second.second == Ended::kFailed) allowed = {was, will};
    }
    if (std::find(allowed.begin(), allowed.end(), is) == allowed.end()) {
      why += "the setting " + key + " is " + is + "; before: " + was + "; without faults: " + will +
             "\n";
    }
  }
  return why;
}

// Why `ended` is no way for the run to end, given its exit code and the
// steps it took; "" when it is one.
std::string ReadingDoesNotFit(const std::vector<Ended>& ended, Fault fault, int code,
                              uint64_t steps, uint64_t cleanSteps) {
  const auto failures = std::count(ended.begin(), ended.end(), Ended::kFailed);
  if (code != (failures > 0 ? 1 : 0)) return "exit code " + std::to_string(code) + "\n";
  if (fault == Fault::kOnce) {
    // One refused step fails one change at most; the others go on. A
    // command that reports no failure must have taken that step again.
    if (failures > 1) return "one refused step failed more than one change\n";
    if (failures == 0 && steps <= cleanSteps) return "a failure went unreported\n";
  } else {
    // Nothing written from that step on counts as done.
    if (failures == 0) return "a failure went unreported\n";
    const auto firstFailed = std::find(ended.begin(), ended.end(), Ended::kFailed);
    if (std::find(firstFailed, ended.end(), Ended::kDone) != ended.end()) {
      return "a change after the failed one is reported done\n";
    }
  }
  return "";
}

// Names that only a replacement cut short leaves behind.
std::set<std::string> WithoutTemporaryFiles(const std::set<std::string>& names) {
  std::set<std::string> kept;
  for (const std::string& name : names) {
    if (name.rfind(".kavo.toml.tmp-", 0) != 0) kept.insert(name);
  }
  return kept;
}

TEST_P(CommandFaultTest, WhatTheUserReadsIsWhatTheFilesHold) {
  const auto& [c, fault] = GetParam();
  lay(c.files);
  keepHome();

  const std::map<std::string, std::string> setupSettings = settings();
  const Location location{Get(setupSettings, "dbdir"), Get(setupSettings, "dbname"),
                          Get(setupSettings, "dbarchname")};
  restoreHome();
  const Stored before = stored(location);
  const std::map<std::string, std::string> uuids = UUIDs(before);

  // Without faults: the steps the command takes after start-up, what it
  // prints and what it leaves.
  const uint64_t startUp = startUpSteps();
  FaultFileSystem counting(platform::PosixFileSystem());
  std::string clean = c.head;
  for (const Change& change : c.changes) clean += change.done;
  ASSERT_EQ(runCommand(c, &counting), (Outcome{0, clean + c.tail}));
  const uint64_t cleanSteps = counting.counts.steps - startUp;
  ASSERT_GT(cleanSteps, 0u);
  const Stored after = stored(location);

  for (uint64_t n = 1; n <= cleanSteps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n) + " of " + std::to_string(cleanSteps) + ", " +
                 FaultName(fault));
    FaultFileSystem faults(platform::PosixFileSystem());
    if (fault == Fault::kOnce) {
      faults.FailStep(startUp + n);
    } else {
      faults.CrashAtStep(startUp + n, fault == Fault::kTorn ? FaultFileSystem::Tear::kHalf
                                                            : FaultFileSystem::Tear::kNothing);
    }
    const Outcome o = runCommand(c, &faults);

    const Stored now = stored(location);

    // The output may leave open which change failed (the setters of reset
    // print nothing when they succeed); the files must agree with one of
    // its readings.
    const std::vector<std::vector<Ended>> read = readings(c, fault, uuids, o.out);
    ASSERT_FALSE(read.empty()) << "no change of the command prints this:\n" << o.out;
    std::string why;
    for (const std::vector<Ended>& ended : read) {
      const std::string reason =
          ReadingDoesNotFit(ended, fault, o.code, faults.counts.steps - startUp, cleanSteps) +
          FilesDisagree(c, ended, before, after, now);
      why = reason.empty() ? "" : why + reason;
      if (reason.empty()) break;
    }
    EXPECT_EQ(why, "") << "the command printed:\n" << o.out;
    // A replacement refused once takes its temporary file away again.
    EXPECT_EQ(fault == Fault::kOnce ? now.files : WithoutTemporaryFiles(now.files), after.files);

    if (c.rerunCompletes) {
      harness().useFileSystem(nullptr);
      (void)run(c.args, c.input);
      const Stored again = stored(location);
      EXPECT_EQ(again.entries, after.entries) << "after running the command again";
      EXPECT_EQ(again.settings, after.settings) << "after running the command again";
      EXPECT_EQ(WithoutTemporaryFiles(again.files), again.files)
          << "after running the command again";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CommandFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Fault::kOnce, Fault::kFromThen,
                                                              Fault::kTorn)),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, Fault>>& param) {
                           return std::get<0>(param.param).name +
                                  FaultName(std::get<1>(param.param));
                         });

// The store's one line of its own, for a lock it could not release, goes
// to the context's standard error: the in-process runs of every other test
// check that it stays empty.
class StoreLogLineTest : public ReportTest {};

TEST_F(StoreLogLineTest, ReachesTheContextsStandardError) {
  running(at(2024, 3, 5, 9, 0), {"a"});
  FaultFileSystem faults(platform::PosixFileSystem());
  faults.fail_unlock = "unlock: injected failure";
  harness().useFileSystem(&faults);
  EXPECT_EQ(harness().Run({"stop"}), 0);
  harness().useFileSystem(nullptr);
  EXPECT_EQ(harness().out(), kStoppedA);
  EXPECT_EQ(harness().err(), "file unlock error: unlock: injected failure\n");
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ a ]"});
}

}  // namespace
}  // namespace kavo::testing
