#include "timeentries/start_second_runs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/file_memory.h"

namespace kavo::timeentries {
namespace {

using platform::File;
using platform::MemFileSystem;
using platform::Result;

// Scratch files in memory, each open counted; `maxBytes` bounds them.
struct MemScratch {
  explicit MemScratch(uint64_t maxBytes = uint64_t{1} << 32) : fs(4096, maxBytes) {}
  RunScratch::Opener opener() {
    return [this]() -> Result<std::unique_ptr<File>> {
      ++opens;
      return fs.Open("scratch", 0600);
    };
  }
  MemFileSystem fs;
  int opens = 0;
};

// Scattered values in [lo, lo + span): many repeat, far apart.
std::vector<int64_t> scattered(size_t n, int64_t lo, uint64_t span, uint64_t seed) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    out.push_back(lo + static_cast<int64_t>((seed >> 17) % span));
  }
  return out;
}

std::vector<int64_t> readAll(StartSecondRuns& runs) {
  std::vector<int64_t> out;
  auto reader = runs.read();
  EXPECT_TRUE(reader.ok()) << reader.err.message();
  if (!reader.ok()) return out;
  for (int64_t v = 0;;) {
    auto more = reader.value->next(v);
    EXPECT_TRUE(more.ok()) << more.err.message();
    if (!more.ok() || !more.value) return out;
    out.push_back(v);
  }
}

// Whatever the memory allows, from spilling every value (runs merged over
// several levels) to holding all, the count is that of the distinct
// candidates none of the taken values equals, and a set reads back as its
// distinct values in order. The scratch file is made only when memory is
// too small.
TEST(StartSecondRunsTest, CountsTheSameWhateverTheMemory) {
  // Candidates from -1,500 on; taken values interleaved with them, from
  // -1,000 on, and with duplicates of their own.
  const std::vector<int64_t> candidates = scattered(6000, -1500, 4000, 7);
  const std::vector<int64_t> taken = scattered(3000, -1000, 5000, 11);
  const std::set<int64_t> distinct(candidates.begin(), candidates.end());
  const std::set<int64_t> takenSet(taken.begin(), taken.end());
  uint64_t expected = 0;
  for (int64_t v : distinct) expected += takenSet.count(v) == 0 ? 1u : 0u;
  ASSERT_GT(expected, 100u);
  ASSERT_LT(expected, distinct.size());

  for (size_t memory : {1u, 2u, 7u, 100u, 1000u, 100000u}) {
    SCOPED_TRACE("memory " + std::to_string(memory));
    MemScratch scratchFile;
    RunScratch scratch(scratchFile.opener());
    StartSecondRuns items(memory, scratch);
    StartSecondRuns stored(memory, scratch);
    for (int64_t v : taken) ASSERT_TRUE(stored.add(v).ok());
    for (int64_t v : candidates) ASSERT_TRUE(items.add(v).ok());
    auto count = CountNotAmong(items, stored);
    ASSERT_TRUE(count.ok()) << count.err.message();
    EXPECT_EQ(count.value, expected);
    EXPECT_EQ(scratchFile.opens, memory < 100000 ? 1 : 0);

    StartSecondRuns again(memory, scratch);
    for (int64_t v : candidates) ASSERT_TRUE(again.add(v).ok());
    EXPECT_EQ(readAll(again), std::vector<int64_t>(distinct.begin(), distinct.end()));
  }
}

TEST(StartSecondRunsTest, NothingAddedCountsNothing) {
  RunScratch scratch(nullptr);
  StartSecondRuns items(4, scratch);
  StartSecondRuns stored(4, scratch);
  for (int64_t v : {3, 1, 2}) ASSERT_TRUE(stored.add(v).ok());
  auto count = CountNotAmong(items, stored);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value, 0u);
}

// Scratch space that cannot be made, written or read fails the count with
// the reason, never gives a wrong one.
TEST(StartSecondRunsTest, AFailingScratchFileIsAnError) {
  const std::vector<int64_t> values = scattered(3000, 0, 100000, 3);

  // None to be had: the first spill fails.
  {
    RunScratch scratch([]() -> Result<std::unique_ptr<File>> {
      return {nullptr, platform::Error("open /t: no")};
    });
    StartSecondRuns items(100, scratch);
    platform::Error err;
    for (int64_t v : values) {
      if ((err = items.add(v))) break;
    }
    EXPECT_EQ(err.message(), "open /t: no");
  }

  // Full after a few runs: adding fails, and so does counting after it.
  {
    MemScratch full(4096);
    RunScratch scratch(full.opener());
    StartSecondRuns items(100, scratch);
    StartSecondRuns stored(100, scratch);
    platform::Error err;
    for (int64_t v : values) {
      if ((err = items.add(v))) break;
    }
    EXPECT_EQ(err.message(), "write scratch: no space left on device");
    auto count = CountNotAmong(items, stored);
    EXPECT_EQ(count.err.message(), "write scratch: no space left on device");
  }

  // Cut short by someone else while it is read back.
  {
    MemScratch file;
    RunScratch scratch(file.opener());
    StartSecondRuns items(100, scratch);
    StartSecondRuns stored(100, scratch);
    for (int64_t v : values) ASSERT_TRUE(items.add(v).ok());
    ASSERT_EQ(file.opens, 1);
    auto other = file.fs.Open("scratch", 0600);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.value->Truncate(1000).ok());
    auto count = CountNotAmong(items, stored);
    EXPECT_EQ(count.err.message(), "scratch file cut short");
  }
}

}  // namespace
}  // namespace kavo::timeentries
