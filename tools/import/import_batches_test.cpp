// Large imports go in batches: what a cut import wrote stays and a second
// run finishes it; a file is checked whole before its first batch.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/testing/harness.h"
#include "platform/time.h"
#include "timeentries/tag_collection.h"
#include "tools/common/companion_fixture.h"
#include "tools/import/record_stream.h"

namespace kavo::tools {
namespace {

using testing::ToolRun;

const time_t kFirst = 1704067200;  // 2024-01-01T00:00:00Z

// Records of kavo's JSON that start at `starts`, half an hour long; the
// `bad`-th (1-based, 0: none) ends before its start.
std::string recordsAt(const std::vector<time_t>& starts, size_t bad = 0) {
  const auto text = [](time_t t) {
    char buf[32];
    struct tm tm;
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", gmtime_r(&t, &tm));
    return std::string(buf);
  };
  std::string out = "[";
  for (size_t i = 1; i <= starts.size(); ++i) {
    const time_t start = starts[i - 1];
    const time_t end = i == bad ? start - 60 : start + 1800;
    out += (i > 1 ? ",\n" : "\n");
    out += "{\"start\":\"" + text(start) + "\",\"end\":\"" + text(end) + "\",\"tags\":[\"t\"]}";
  }
  return out + "\n]\n";
}

// n hourly records from 2024-01-01 on.
std::string records(size_t n, size_t bad = 0) {
  std::vector<time_t> starts;
  for (size_t i = 1; i <= n; ++i) starts.push_back(kFirst + static_cast<time_t>(i) * 3600);
  return recordsAt(starts, bad);
}

class ImportBatchesTest : public testing::CompanionTest {};

TEST_F(ImportBatchesTest, ACutStandardInputKeepsItsBatchesAndARerunFinishes) {
  // Record 2,500 is bad: the first batch of 2,000 is in, the second is not.
  const ToolRun cut = importRun({}, records(3000, 2500));
  EXPECT_EQ(cut.code, 1);
  EXPECT_EQ(cut.err,
            "kavo-import: standard input: record 2500: end before start (the 2,000 entries before "
            "it are imported; importing the mended input again skips them)\n");
  EXPECT_EQ(stored(timeentries::TypeRecent).size(), 2000u);

  const ToolRun rerun = importRun({}, records(3000));
  EXPECT_EQ(rerun.code, 0) << rerun.err;
  EXPECT_EQ(rerun.out, "Imported 1,000 entries, skipped 2,000 (start already taken)\n");
  EXPECT_EQ(stored(timeentries::TypeRecent).size(), 3000u);
}

TEST_F(ImportBatchesTest, AFileIsCheckedWholeBeforeItsFirstBatch) {
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 30), {"kept"});
  const std::string before = databaseBytes();
  const std::string file = writeHomeFile("many.json", records(3000, 2500));
  const ToolRun r = importRun({file});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "kavo-import: " + file + ": record 2500: end before start\n");
  EXPECT_EQ(databaseBytes(), before);
}

// A dry run whose starts do not fit in its memory counts them in runs in
// a scratch file without a name, and prints what the import then prints:
// here items repeat 4,000 records apart, across batches and runs, and
// stored entries of each category have some of their seconds in another
// offset.
TEST_F(ImportBatchesTest, ADryRunBeyondItsMemoryCountsAsTheImport) {
  const auto hour = [](time_t h) { return kFirst + h * 3600; };
  const auto local = [&](time_t h) {
    return platform::Time::FromUnix(hour(h), 0, platform::Zone::Local());
  };
  archived(local(5), local(5).add(platform::kMinute));
  finished(local(1234), local(1234).add(platform::kMinute));
  running(local(3999));
  finished(local(4100), local(4100).add(platform::kMinute));
  std::vector<time_t> starts;
  for (time_t i = 0; i < 6000; ++i) starts.push_back(hour(i * 7919 % 4000));
  const std::string input = recordsAt(starts);
  const std::string tmp = homeFile("tmp");
  ASSERT_TRUE(platform::MakeDirectory(tmp, 0700).ok());
  harness().env().set("TMPDIR", tmp);
  const std::string before = databaseBytes();

  const ToolRun dry = importRun({"--dry-run"}, input, false, 64);
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.out, "Imported 3,997 entries, skipped 2,003 (start already taken)\n");
  EXPECT_EQ(databaseBytes(), before);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  const ToolRun real = importRun({}, input);
  EXPECT_EQ(real.code, 0) << real.err;
  EXPECT_EQ(real.out, dry.out);
  EXPECT_EQ(stored(timeentries::TypeAll).size(), 4001u);
}

// Without scratch space a large dry run fails in one line, never with a
// count.
TEST_F(ImportBatchesTest, ADryRunWithoutScratchSpaceFails) {
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 30), {"kept"});
  const std::string before = databaseBytes();
  const std::string missing = homeFile("no-such-dir");
  harness().env().set("TMPDIR", missing);
  const ToolRun r = importRun({"--dry-run"}, records(500), false, 64);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kavo-import: the dry run's scratch file: open " + missing +
                       ": no such file or directory\n");
  EXPECT_EQ(databaseBytes(), before);
  // Within its memory it needs none.
  const ToolRun small = importRun({"--dry-run"}, records(500));
  EXPECT_EQ(small.out, "Imported 500 entries, skipped 0 (start already taken)\n");
}

// The longest tag kavo stores, and thousands of tags on one entry, come
// back exactly and in their order.
TEST_F(ImportBatchesTest, LongAndManyTagsRoundTrip) {
  std::string tags = "\"" + std::string(timeentries::kMaxTagBytes, 'L') + "\"";
  for (int i = 0; i < 5000; ++i) tags += ",\"tag" + std::to_string(i) + "\"";
  const ToolRun r =
      importRun({},
                "[{\"start\":\"2024-03-01T09:00:00Z\",\"end\":\"2024-03-01T10:00:00Z\","
                "\"tags\":[" +
                    tags + "]}]");
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 300);
  const ToolRun exported = exportRun({});
  ASSERT_EQ(exported.code, 0);
  EXPECT_NE(exported.out.find(tags.substr(0, timeentries::kMaxTagBytes + 2)), std::string::npos);
  const size_t first = exported.out.find("\"tag0\"");
  const size_t last = exported.out.find("\"tag4999\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, exported.out.find("\"tag10\""));
  EXPECT_LT(exported.out.find("\"tag10\""), exported.out.find("\"tag100\""));
  EXPECT_LT(exported.out.find("\"tag999\""), last);
}

// Out of memory (here under a tight address-space limit) the program says
// so in one line and ends with 1; the batch it was writing is not stored.
TEST_F(ImportBatchesTest, RunningOutOfMemoryIsOneLineAndExitOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 30), {"kept"});
  const std::string before = databaseBytes();
  const std::string file =
      writeHomeFile("huge.json", "[{\"start\":\"2024-03-01T09:00:00Z\",\"tags\":[\"" +
                                     std::string(kMaxRecordBytes - 100, 'x') + "\"]}]");
  cmd::testing::RunLimits limits;
  limits.address_space = uint64_t{48} << 20;
  const auto r = cmd::testing::RunKavoBinary(std::string(KAVO_BINARY_DIR) + "/kavo-import", {file},
                                             binaryEnv("UTC"), "", limits);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.killed);
  EXPECT_EQ(r.err, "kavo-import: out of memory\n");
  EXPECT_EQ(databaseBytes(), before);
#endif
}

}  // namespace
}  // namespace kavo::tools
