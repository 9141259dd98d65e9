// The programs that only read (kavo-export, kavo-report, kavo-import
// --dry-run, kavo-check): they change no byte and create no file, and
// damage they meet is named, never passed over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/fs.h"
#include "store/kv/bucket.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"
#include "tools/check/check_command.h"
#include "tools/export/export_command.h"
#include "tools/import/import_command.h"
#include "tools/report/report_run.h"

namespace kavo::tools {
namespace {

namespace kv = store::kv;
using json = nlohmann::json;
using kv::testing::ReadFileBytes;
using kv::testing::WriteFileBytes;
using timeentries::TagCollection;
using timeentries::TimeEntry;

// What one run left behind. The code starts at -1, which none of the expected statuses 0, 1 and 2
// equals.
struct Ran {
  int code = -1;
  std::string out, err;
};

using Program = std::function<int(const std::vector<std::string>&, cmd::Context&)>;

// These wrappers give the four entry points one signature, so a test can loop over programs;
// arguments that only some of them take are fixed here.
const Program kExport = [](const std::vector<std::string>& a, cmd::Context& c) {
  return runExport(a, c);
};
const Program kReport = [](const std::vector<std::string>& a, cmd::Context& c) {
  return report::runReport(a, c, report::Terminal{});
};
const Program kImport = [](const std::vector<std::string>& a, cmd::Context& c) {
  return runImport(a, c, false);
};
const Program kCheck = [](const std::vector<std::string>& a, cmd::Context& c) {
  return check::runCheck(a, c);
};

// Fixture that fills a database through kavo's own storage code, runs the programs inside the test
// process and compares file bytes before and after. A test typically calls populate, perhaps
// damages a file, takes a snapshot, then calls run.
class ReadingCompanionsTest : public kavo::testing::KavoE2E {
 protected:
  // The program gets string streams in place of the standard ones, and the fixture's clock and
  // environment, so it works on the test's home at the test's time.
  Ran run(const Program& program, const std::vector<std::string>& args,
          const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, clock(), harness().env()};
    Ran r;
    r.code = program(args, ctx);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::string mainFile() { return configDir() + "/kavo.db"; }
  std::string archiveFile() { return configDir() + "/kavoarch.db"; }
  std::string settingsFile() { return configDir() + "/kavo.toml"; }

  // `n` finished entries from January 1 (three a day, some tagged), every
  // tenth archived, and one running; saved as kavo saves them.
  void populate(int n) {
    if (!platform::PathExists(configDir()).value) {
      ASSERT_TRUE(platform::MakeDirectory(configDir(), 0755).ok());
    }
    kv::Options fast;
    // The files need not survive a crash, so the saves, up to 195 of them, do not wait for the
    // disk.
    fast.no_sync = true;
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink, &fast);
    ASSERT_TRUE(db.ok()) << sink.str();
    for (int i = 0; i < n; i++) {
      std::vector<std::string> tags;
      // Entries carry no tag, tag0, or tag0 and tag1 in turn: i = 5 gives 5 % 3 = 2 tags.
      for (int t = 0; t < i % 3; t++) tags.push_back("tag" + std::to_string(t));
      // 84 entries fill 28 days, so the day is valid in every month. Entry 9 starts January 4 at
      // 8:00, entry 194 March 9 at 12:00. Starts must differ, because an entry is stored under its
      // start.
      const platform::Time start = at(2024, 1 + i / 84, 1 + (i % 84) / 3, 8 + 2 * (i % 3), 0);
      TimeEntry e("u" + std::to_string(i), start, start.add(platform::kMinute * 45),
                  std::make_shared<TagCollection>(tags));
      ASSERT_TRUE(db.value->SaveTimeEntry(e).ok());
      // Archives entries 9, 19, 29 and so on: none of 3, two of 20, nineteen of 195. The counts
      // expected in the tests rest on this.
      if (i % 10 == 9) {
        ASSERT_TRUE(db.value->ArchiveTimeEntry(e).ok());
      }
    }
    // The empty end time makes the entry a running one. Its start at 9:00 meets none of the
    // others, which begin at 8:00, 10:00 or 12:00. It adds one to each expected total.
    ASSERT_TRUE(db.value
                    ->SaveTimeEntry(TimeEntry("running", at(2024, 3, 5, 9, 0), platform::Time(),
                                              std::make_shared<TagCollection>()))
                    .ok());
  }

  // The bytes of both database files and the settings, "-" for a missing one.
  std::vector<std::string> snapshot() {
    std::vector<std::string> bytes;
    for (const std::string& path : {mainFile(), archiveFile(), settingsFile()}) {
      auto read = platform::ReadFile(path);
      // A file that appears during a run changes its "-" into content, so comparing two snapshots
      // catches a created file as well as a changed one.
      bytes.push_back(read.ok() ? read.value : "-");
    }
    return bytes;
  }

  // Hits the page of `file` where the bucket at `path` has its root
  // (a branch for a bucket of many entries): `bytes` overwritten at offset.
  void damageRoot(const std::string& file, const std::vector<std::string>& path, size_t offset,
                  size_t bytes) {
    std::string data = ReadFileBytes(file);
    // The page size is read from the file itself, at byte 24; multiplied by a page number it gives
    // that page's place in the file.
    const size_t p = kv::GetU32(data.data() + 24);
    const uint64_t page = kv::testing::BucketPage(data, path);
    // With page 0 the loop would overwrite the first meta page instead of the bucket, and the test
    // would exercise different damage.
    ASSERT_NE(page, 0u);
    // The caller keeps offset + bytes within one page, or the next page is hit too.
    for (size_t i = 0; i < bytes; i++) data[page * p + offset + i] = '\x5a';
    WriteFileBytes(file, data);
  }
};

TEST_F(ReadingCompanionsTest, EveryReadingRunLeavesEveryByteAndCreatesNothing) {
  populate(60);
  // The backup lies in the home directory, outside the files that snapshot compares.
  const std::string backup = harness().home() + "/backup.json";
  ASSERT_EQ(run(kExport, {"--output", backup}).code, 0);
  const std::string exported = platform::ReadFile(backup).value;
  const std::vector<std::pair<Program, std::vector<std::string>>> runs = {
      {kExport, {}},
      {kExport, {"--all", "--format", "csv"}},
      {kExport, {"--format", "ical"}},
      {kExport, {"--format", "timewarrior"}},
      {kReport, {}},
      {kReport, {"--all", "--format", "json"}},
      {kImport, {"--dry-run", backup}},
      {kCheck, {}},
      {kCheck, {"--json"}},
  };
  // First without settings (none may be made), then with them.
  for (bool settings : {false, true}) {
    if (settings) {
      // The settings file holds the roundto value "bad", yet each run must still end with 0 and
      // leave the file as it is.
      std::string toml = "[general]\n  roundto = \"bad\"\n";
      ASSERT_TRUE(
          platform::ReplaceFile(*platform::PosixFileSystem(), settingsFile(), toml, 0644).ok());
    }
    // Taken after the settings are written, so that the second round compares against a state that
    // includes them.
    const std::vector<std::string> before = snapshot();
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const Ran r = run(program, args);
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      // EXPECT_TRUE on the comparison keeps a failure short, where EXPECT_EQ would print whole
      // database files.
      EXPECT_TRUE(snapshot() == before);
    }
    // The flag turns into 0 or 1, so each round salvages into a file of its own.
    const std::string salvaged = harness().home() + "/salvage-" + std::to_string(settings);
    EXPECT_EQ(run(kCheck, {"--salvage", salvaged}).code, 0);
    EXPECT_TRUE(snapshot() == before);
  }
  // The backup, this time from standard input, holds 60 finished entries and the running one. All
  // 61 starts are in the database already, so a dry run must count each as skipped.
  EXPECT_EQ(run(kImport, {"--dry-run", "-"}, exported).out,
            "Imported 0 entries, skipped 61 (start already taken)\n");
}

TEST_F(ReadingCompanionsTest, AMissingOrEmptyDatabaseFileIsNamedAndLeftAsItIs) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    // Each round starts from a fresh home, so the empty file of one case cannot stand in for the
    // missing file of another.
    resetHome();
    ASSERT_TRUE(platform::MakeDirectory(configDir(), 0755).ok());
    if (empty) WriteFileBytes(mainFile(), "");
    const std::string why = empty ? mainFile() + ": empty file (0 bytes), no database"
                                  : "open " + mainFile() + ": no such file or directory";
    for (const auto& [program, name] :
         {std::pair{kExport, "kavo-export"}, std::pair{kReport, "kavo-report"}}) {
      const Ran r = run(program, {});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string(name) + ": " + why + "\n");
    }
    const Ran c = run(kCheck, {});
    EXPECT_EQ(c.code, 1);
    // kavo-check gives its finding on standard output, unlike the two programs above, which leave
    // that empty and write to the error stream.
    EXPECT_NE(c.out.find(mainFile() + ": cannot be opened: "), std::string::npos) << c.out;
    // The missing file must still be missing and the empty one still there: opening must not
    // create a database.
    EXPECT_EQ(platform::PathExists(mainFile()).value, empty);
    if (empty) {
      EXPECT_EQ(ReadFileBytes(mainFile()), "");
    }
    EXPECT_FALSE(platform::PathExists(archiveFile()).value);
    EXPECT_FALSE(platform::PathExists(settingsFile()).value);
  }
}

// Database files 0400 of their owner, in a 0555 directory: as root the
// test gives them to an unprivileged user and runs the programs as that
// user, since root may write them all the same.
TEST_F(ReadingCompanionsTest, TheProgramsRunOnAReadOnlyCopy) {
  populate(30);
  const std::string backup = harness().home() + "/backup.json";
  ASSERT_EQ(run(kExport, {"--output", backup}).code, 0);
  // Import may run as another user below, who needs to read the backup.
  ASSERT_EQ(::chmod(backup.c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  for (const std::string& f : {mainFile(), archiveFile()}) {
    if (root) {
      // Mode 0400 lets only the owner read, so the files must belong to the user the programs will
      // run as. Without root they already belong to the test's own user.
      ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(f.c_str(), 0400), 0);
  }
  // Every directory on the way open to another user; the database's closed to writes.
  for (std::string dir = configDir(); dir.size() > harness().home().size();
       dir = dir.substr(0, dir.rfind('/'))) {
    // Goes from the database directory up to, but not including, the home directory, cutting the
    // last path piece each time. Mode 0555 still lets a user pass through and read.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0) << dir;
  }
  ASSERT_EQ(::chmod(harness().home().c_str(), 0755), 0);
  const std::vector<std::string> before = snapshot();
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"kavo-export", {"--all"}},
      {"kavo-report", {"--all"}},
      {"kavo-import", {"--dry-run", backup}},
      {"kavo-check", {}}};
  for (const auto& [name, args] : runs) {
    SCOPED_TRACE(name);
    std::vector<std::string> argv = args;
    // The built programs run as separate processes here, since the change of user must not touch
    // the test process.
    std::string binary = std::string(KAVO_BINARY_DIR) + "/" + name;
    if (root) {
      // setpriv takes its own options first, then the program and that program's arguments, so
      // these go in front of the arguments already there.
      argv.insert(argv.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", binary});
      binary = "/usr/bin/setpriv";
    }
    const cmd::testing::ProcessResult r =
        cmd::testing::RunKavoBinary(binary, argv, binaryEnv("Europe/Berlin"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(snapshot() == before);
  }
  // Without write permission on these directories, an ordinary user could not delete the files in
  // them afterwards.
  for (std::string dir = configDir(); dir.size() > harness().home().size();
       dir = dir.substr(0, dir.rfind('/'))) {
    (void)::chmod(dir.c_str(), 0755);
  }
}

// Eight bytes over the root branch page of recent, then a torn leaf: what
// can be read is written, the rest named, and the status is 2.
TEST_F(ReadingCompanionsTest, DamageIsNamedAndEndsWithStatusTwo) {
  // Recent needs many entries for its root to be a branch page; 195 less the 19 archived leaves
  // 176.
  populate(195);
  damageRoot(mainFile(), {"recent"}, 0, 8);
  const std::vector<std::string> damaged = snapshot();
  const std::string lost = mainFile() + ": recent: cannot be read: database damaged: page ";
  for (const auto& [program, args] :
       {std::pair{kExport, std::vector<std::string>{}},
        std::pair{kReport, std::vector<std::string>{"--all", "--format", "json"}}}) {
    const Ran r = run(program, args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(lost), std::string::npos) << r.err;
    // Losing the root loses the whole bucket below it, yet it counts as one unreadable part.
    EXPECT_TRUE(r.err.ends_with("1 part of a bucket could not be read; kavo-check tells more\n"))
        << r.err;
    EXPECT_FALSE(r.out.empty());
  }
  // The running entry and the archive are still written.
  const json exported = json::parse(run(kExport, {}).out);
  // Archived were entries 9, 19 and so on to 189, nineteen in all; the other finished entries lie
  // below the damaged root.
  EXPECT_EQ(exported.size(), 1u + 19u);
  EXPECT_TRUE(snapshot() == damaged);
}

// A freelist that cannot be read fails kavo's own open: every entry is
// still written, and the damage named.
TEST_F(ReadingCompanionsTest, AFreelistThatCannotBeReadHidesNoEntry) {
  populate(20);
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  // The file has two meta records, in pages 0 and 1. The one with the higher txid is current, and
  // only its freelist field names the page in use.
  const kv::Meta m0 = kv::DecodeMeta(bytes.data() + kv::kMetaOffset);
  const kv::Meta m1 = kv::DecodeMeta(bytes.data() + p + kv::kMetaOffset);
  const uint64_t freelist = (m1.txid > m0.txid ? m1 : m0).freelist;
  // Overwrites the start of the freelist page alone; the pages that hold entries stay whole.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(freelist * p), 16, '\x5a');
  WriteFileBytes(mainFile(), bytes);
  const Ran r = run(kExport, {});
  EXPECT_EQ(r.code, 2) << r.err;
  // All 20 finished entries, two of them from the archive, and the running one.
  EXPECT_EQ(json::parse(r.out).size(), 21u);
  EXPECT_NE(r.err.find("kavo-export: " + mainFile() + ": top-level buckets: database damaged: "),
            std::string::npos)
      << r.err;
}

TEST_F(ReadingCompanionsTest, AnUnreadableEntryIsCountedAndTheOthersWritten) {
  populate(20);
  {
    // The block closes the database before the export opens the same file.
    auto db = kv::DB::Open(mainFile(), 0600);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value
                    ->Update([&](kv::Tx& tx) {
                      // The bucket key is the entry's start; this is entry 0, which has no tags
                      // and is not archived. Its end becomes text that is no timestamp.
                      return tx.GetBucket("recent")
                          ->GetBucket("2024-01-01T08:00:00+01:00")
                          ->Put("end", "yesterday");
                    })
                    .ok());
  }
  const Ran r = run(kExport, {"--format", "csv"});
  EXPECT_EQ(r.code, 2);
  // The whole text is compared: one line names the bucket, key and field, one gives the count, and
  // any further complaint would fail the test.
  EXPECT_EQ(r.err, "kavo-export: " + mainFile() +
                       ": recent 2024-01-01T08:00:00+01:00: end is not timestamp text: "
                       "\"yesterday\"\nkavo-export: 1 entry could not be read; kavo-check tells "
                       "more\n");
  EXPECT_EQ(run(kReport, {"20240101-20240201"}).code, 2);
}

// An archive cut between its two steps leaves the entry in both files.
TEST_F(ReadingCompanionsTest, AnEntryInRecentAndTheArchiveCountsOnce) {
  populate(10);
  // January holds the ten finished entries of 45 minutes each; the running one, from March 5, is
  // outside the range and cannot change the sum.
  const auto totalSeconds = [&] {
    return json::parse(
        run(kReport, {"--all", "--format", "json", "20240101-20240201"}).out)["total"]["seconds"];
  };
  const json total = totalSeconds();
  {
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink);
    ASSERT_TRUE(db.ok());
    // Entry 9 is the only archived one of ten. Saving the copy read from the archive puts it back
    // into recent as well.
    auto u9 = db.value->dbGetTimeEntry(timeentries::TypeArchive, "2024-01-04T08:00:00+01:00");
    ASSERT_TRUE(u9.ok()) << u9.err.message();
    ASSERT_TRUE(db.value->SaveTimeEntry(u9.value).ok());
  }
  const std::string note =
      "the entry u9 starting 2024-01-04T08:00:00+01:00 is in both recent and the archive (an "
      "archive cut short); counted once, as archived\n";
  const Ran all = run(kExport, {"--all"});
  // A doubled entry is worth a note but is not damage, so the status stays 0.
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.err, "kavo-export: " + note);
  int u9 = 0;
  for (const json& e : json::parse(all.out)) {
    if (e["uuid"] == "u9") {
      ++u9;
      EXPECT_EQ(e["category"], "archive");
    }
  }
  EXPECT_EQ(u9, 1);
  // Ten finished entries and the running one; counting u9 twice would give 12.
  EXPECT_EQ(json::parse(all.out).size(), 11u);
  const Ran report = run(kReport, {"--all", "--format", "json", "20240101-20240201"});
  EXPECT_EQ(report.err, "kavo-report: " + note);
  const Ran plain = run(kReport, {"--format", "json", "20240101-20240201"});
  // Without --all the report does not mention the pair.
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(json::parse(report.out)["total"]["seconds"], total);
}

// kavo stores tags byte for byte; rot can make one that is no UTF-8.
TEST_F(ReadingCompanionsTest, ATagThatIsNotUtf8CrashesNothing) {
  populate(3);
  {
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value
                    ->SaveTimeEntry(TimeEntry(
                        "cafe", at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0),
                        std::make_shared<TagCollection>(std::vector<std::string>{"caf\xe9"})))
                    .ok());
  }
  const std::string salvaged = harness().home() + "/s.json";
  struct Case {
    Program program;
    std::vector<std::string> args;
    std::string json_at;  // where the JSON is: "out" or a file
  };
  const std::vector<Case> cases = {
      {kCheck, {"--salvage", salvaged}, salvaged},
      {kCheck, {"--salvage", "-"}, "out"},
      {kExport, {}, "out"},
      {kExport, {"--format", "timewarrior"}, "out"},
      {kReport, {"--by", "tag", "--format", "json", "20240301-20240310"}, "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran r = run(c.program, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string text = c.json_at == "out" ? r.out : platform::ReadFile(c.json_at).value;
    // The parser refuses invalid UTF-8, so a raw e9 byte passed through would fail here.
    ASSERT_TRUE(json::accept(text)) << text;
    // The three bytes ef bf bd are U+FFFD, written in place of the bad byte.
    EXPECT_NE(text.find("caf\xef\xbf\xbd"), std::string::npos);
  }
  EXPECT_EQ(run(kReport, {"--by", "tag", "--format", "json", "20240301-20240310"}).err,
            "kavo-report: a tag that is not UTF-8 is written with U+FFFD in place of each bad "
            "byte\n");
  const Ran j = run(kCheck, {"--json"});
  EXPECT_TRUE(json::accept(j.out));
  const Ran salvage = run(kCheck, {"--salvage", "-"});
  // First and last match at the same place mean that the note is not repeated. Both searches would
  // also agree on finding nothing, so the next check looks for the words themselves.
  EXPECT_EQ(salvage.err.find("kavo-check: a text that is not UTF-8"),
            salvage.err.rfind("kavo-check: a text that is not UTF-8"));
  EXPECT_NE(salvage.err.find("not UTF-8"), std::string::npos) << salvage.err;
}

// A sparse file whose meta record claims 15 TB: kavo-check keeps a bit per
// page it meets, never a byte per claimed page, and passes over the hole.
TEST_F(ReadingCompanionsTest, ACheckOfASparseFileClaimingTerabytesStaysSmall) {
  populate(3);
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  // 15 * 2^40 bytes; with pages of 4096 bytes, hwm below becomes 15 * 2^28, about four billion
  // pages.
  const uint64_t length = uint64_t{15} << 40;
  const kv::Meta m0 = kv::DecodeMeta(bytes.data() + kv::kMetaOffset);
  const kv::Meta m1 = kv::DecodeMeta(bytes.data() + p + kv::kMetaOffset);
  // The current meta record is the one changed, since a claim in the older one would not count.
  const uint64_t slot = m1.txid > m0.txid ? 1 : 0;
  kv::Meta m = slot ? m1 : m0;
  // Pages are numbered from 0, so the old hwm is the first page beyond the real ones. The check
  // must name it as neither in use nor free.
  const uint64_t real_pages = m.hwm;
  m.hwm = length / p;
  // The encoded page must be exactly p bytes long, or every page after it would shift.
  bytes.replace(slot * p, p, kv::EncodeMetaPage(m));
  WriteFileBytes(mainFile(), bytes);
  // Extending the file with truncate leaves a hole that reads as zeros and needs almost no disk
  // space; a file system that refuses the length skips the test.
  if (::truncate(mainFile().c_str(), static_cast<off_t>(length)) != 0) {
    GTEST_SKIP() << "this file system holds no sparse file of 15 TB";
  }
  const Ran r = run(kCheck, {});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(mainFile() + ": database damaged: page " + std::to_string(real_pages) +
                       " is neither in use nor free\n"),
            std::string::npos)
      << r.out;
  // Salvage still ends with 0, since the entries themselves are whole: three finished and the
  // running one.
  const Ran s = run(kCheck, {"--salvage", "-"});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(json::parse(s.out).size(), 4u);
}

}  // namespace
}  // namespace kavo::tools
