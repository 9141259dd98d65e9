// Cuts the power at random moments of a series of entry changes, keeping a
// random subset of the writes that were not synced yet, and shows that
// afterwards every entry in both files is whole (uuid, start, end and all
// its tags, as one save wrote them) or absent.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_memory.h"
#include "platform/testing/crash_file_system.h"
#include "platform/timestamp.h"
#include "store/db.h"
#include "store/kv/testing/kv_testing.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using testing::At;
using testing::Entry;
using testing::Tags;

const char* const kDir = "/crash";

// Every whole state an entry had, by uuid: its end text and tags.
using Versions = std::map<std::string, std::set<std::pair<std::string, Tags>>>;

// The series: saves of new entries (running and finished, with tags long
// enough to split and grow pages), tag changes, stops, archiving, removal
// and a change of an archived entry. Each state is noted before it is
// written, since a cut may leave it. Stops at the first failure.
void Series(KavoDB& k, Versions& versions) {
  std::vector<TimeEntry> entries;
  auto note = [&](const TimeEntry& e) {
    versions[e.GetUUID()].emplace(platform::FormatTimestamp(e.GetEnd()), e.GetTags()->List());
  };
  std::vector<std::function<Error()>> steps;
  for (int i = 0; i < 24; ++i) {
    Tags tags;
    for (int t = 0; t < 6; ++t) tags.push_back("tag" + std::to_string(t) + std::string(30 + i, 'x'));
    const Time start = At(i % 12 + 6, i, 4 + i / 12);
    entries.push_back(Entry("u" + std::to_string(i), start,
                            i % 3 == 0 ? Time::Zero() : start.add(platform::Duration(int64_t{600} * 1000000000)),
                            tags));
  }
  for (TimeEntry& e : entries) {
    steps.push_back([&] {
      note(e);
      return k.SaveNewTimeEntry(e);
    });
  }
  for (size_t i = 0; i < entries.size(); i += 3) {
    TimeEntry& e = entries[i];
    steps.push_back([&] {  // mod +extra of a running entry
      e.AddTag("extra");
      note(e);
      return k.SaveTimeEntry(e);
    });
    steps.push_back([&] {  // stop
      e.SetEnd(e.GetStart().add(platform::Duration(int64_t{900} * 1000000000)));
      note(e);
      return k.UpdateTimeEntry(e);
    });
  }
  for (size_t i = 1; i < entries.size(); i += 2) {
    steps.push_back([&, i] { return k.ArchiveTimeEntry(entries[i]); });
  }
  steps.push_back([&] {  // mod of an archived entry, written back to the archive
    entries[1].RemoveTag(entries[1].GetTags()->List().front());
    note(entries[1]);
    return k.SaveTimeEntryType(TypeArchive, entries[1]);
  });
  for (size_t i = 2; i < entries.size(); i += 4) {
    steps.push_back([&, i] { return k.RemoveTimeEntry(entries[i]); });
  }
  for (const auto& step : steps) {
    if (step()) return;
  }
}

// Every entry bucket of both files, checked against the whole states.
// Returns what is wrong, or "".
std::string CheckEntries(platform::FileSystem& fs, const Versions& versions) {
  store::kv::Options options;
  options.fs = &fs;
  std::ostringstream faults;
  std::map<std::string, std::vector<std::string>> placesOf;
  for (int category : {TypeCurrent, TypeRecent, TypeArchive}) {
    const std::string file =
        std::string(kDir) + "/" + (category == TypeArchive ? "kavoarch.db" : "kavo.db");
    {
      auto kv = store::kv::DB::Open(file, 0600, options);
      if (!kv.ok()) return file + ": " + kv.err.message();
      if (Error err = store::kv::testing::CheckDB(*kv.value)) return file + ": " + err.message();
    }
    auto db = store::DB::Open(file, 0600, &options);
    if (!db.ok()) return file + ": " + db.err.message();
    const std::string bucket = TypeToString(category);
    auto names = db.value->GetBucketList({bucket});
    if (!names.ok()) return names.err.message();
    for (const std::string& name : names.value) {
      auto read = db.value->GetValuesAndSubBucket({bucket, name}, {kUUIDKey, kStartKey, kEndKey},
                                                  kTagsBucket);
      if (!read.ok()) {
        faults << bucket << "/" << name << ": " << read.err.message() << "\n";
        continue;
      }
      const std::string& uuid = read.value.values[0];
      Tags tags;
      for (const auto& [key, tag] : read.value.sub) tags.push_back(tag);
      const std::pair<std::string, Tags> state{read.value.values[2], tags};
      auto known = versions.find(uuid);
      if (known == versions.end() || read.value.values[1] != name ||
          known->second.count(state) == 0) {
        faults << bucket << "/" << name << " is not whole: uuid '" << uuid << "', start '"
               << read.value.values[1] << "', end '" << state.first << "', " << tags.size()
               << " tags\n";
      }
      const bool running = state.first == "0001-01-01T00:00:00Z";
      if (running != (category == TypeCurrent)) faults << bucket << "/" << name << " misplaced\n";
      placesOf[uuid].push_back(bucket);
    }
  }
  for (const auto& [uuid, places] : placesOf) {
    // Only a move between the files, cut between its two transactions,
    // leaves a copy in two places; the next move finishes it.
    const bool cutArchive =
        places == std::vector<std::string>{"recent", "archive"};
    if (places.size() > 1 && !cutArchive) faults << uuid << " is in " << places.size() << " places\n";
  }
  return faults.str();
}

TEST(KavoDBCrashTest, EveryEntryIsWholeOrAbsentAfterACutWithAnySubsetOfUnsyncedWrites) {
  platform::testing::PinZone("Europe/Berlin");
  // Start-up first, synced; then the series, cut at its k-th write.
  auto runUntil = [](platform::testing::CrashFileSystem& fs, uint64_t cutAt, Versions& versions) {
    store::kv::Options options;
    options.fs = &fs;
    std::ostringstream out;
    auto k = LoadDatabase(kDir, "kavo.db", "kavoarch.db", out, &options);
    EXPECT_TRUE(k.ok()) << k.err.message();
    if (!k.ok()) return uint64_t{0};
    if (cutAt != 0) fs.CrashAtWrite(cutAt);
    const uint64_t before = fs.writes();
    Series(*k.value, versions);
    return fs.writes() - before;
  };
  uint64_t writes = 0;
  {
    platform::testing::CrashFileSystem fs;
    Versions versions;
    writes = runUntil(fs, 0, versions);
    ASSERT_EQ(CheckEntries(fs, versions), "");
  }
  ASSERT_GT(writes, 100u);
  std::mt19937_64 rng(12);
  int whole = 0;
  for (int run = 0; run < 300; ++run) {
    const uint64_t cutAt = 1 + rng() % writes;
    SCOPED_TRACE(::testing::Message() << "run " << run << ", cut at write " << cutAt);
    platform::testing::CrashFileSystem fs;
    Versions versions;
    runUntil(fs, cutAt, versions);
    ASSERT_TRUE(fs.crashed());
    platform::MemFileSystem disk;
    for (const auto& [path, bytes] : fs.Cut(rng)) disk.SetContents(path, bytes);
    {  // a later invocation's start-up on what the disk kept
      store::kv::Options options;
      options.fs = &disk;
      std::ostringstream out;
      auto k = LoadDatabase(kDir, "kavo.db", "kavoarch.db", out, &options);
      ASSERT_TRUE(k.ok()) << k.err.message();
    }
    const std::string faults = CheckEntries(disk, versions);
    EXPECT_EQ(faults, "");
    whole += faults.empty();
  }
  std::printf("crash: %d of 300 cuts left only whole entries (%llu writes in the series)\n",
              whole, static_cast<unsigned long long>(writes));
}

}  // namespace
}  // namespace kavo::timeentries
