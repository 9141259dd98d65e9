// Real kavo processes killed at random moments, writing to a full disk, and
// running by the hundred at once: every entry in both files stays whole or
// absent, none is doubled, no stop is lost, and every file passes the
// store's structural check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "platform/fs.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"
#include "timeentries/testing/entry_check.h"

namespace kavo::testing {
namespace {

using cmd::testing::ProcessResult;
using cmd::testing::RunLimits;
using timeentries::testing::StoredEntry;

// Entries carry self-describing tags, so that a part of a save is seen:
// "k<n>", then "t1" to "t<n>", then possibly "m" (added by mod).
std::vector<std::string> tagArgs(int n) {
  std::vector<std::string> args{"+k" + std::to_string(n)};
  for (int i = 1; i <= n; ++i) args.push_back("+t" + std::to_string(i));
  return args;
}

bool wholeTags(const StoredEntry& e) {
  if (e.uuid.empty() || e.tags.empty() || e.tags[0].size() < 2 || e.tags[0][0] != 'k') {
    return false;
  }
  const size_t n = std::stoul(e.tags[0].substr(1));
  if (e.tags.size() != n + 1 && !(e.tags.size() == n + 2 && e.tags.back() == "m")) return false;
  for (size_t i = 1; i <= n; ++i) {
    if (e.tags[i] != "t" + std::to_string(i)) return false;
  }
  return true;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A timestamp argument for minute `i` of a day in `month` of 2024.
std::string minuteOf(int month, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024%02d%02dT%02d%02d", month, 1 + i / 600 % 28, i / 60 % 10 + 8,
                i % 60);
  return buf;
}

class EntryChangesProcessTest : public KavoE2E {
 protected:
  std::string check(bool cutArchive, std::vector<StoredEntry>* all = nullptr) {
    return timeentries::testing::CheckStoredEntries(configDir(), nullptr, wholeTags, cutArchive,
                                                    all);
  }
  void runBinaryOk(const std::vector<std::string>& args) {
    const ProcessResult r = runBinary(args, RunLimits{});
    ASSERT_EQ(r.exit_code, 0) << ::testing::PrintToString(args) << ": " << r.out;
  }
  std::string file(const char* name) { return configDir() + "/" + name; }
};

// A command killed at a random moment, over the commands that change
// entries: at least 105 runs for each of two seeds (two tests, so that they
// can run side by side), and more while fewer than 30 were cut short, since
// on a loaded machine a run may outlast the moments measured at the start. An archive cut between
// its two files may leave an entry in both; the next archive finishes it.
class KilledAtRandomMomentsTest : public EntryChangesProcessTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(KilledAtRandomMomentsTest, EveryEntryIsWholeOrAbsent) {
  runBinaryOk({"status"});
  std::mt19937 rng(static_cast<std::mt19937::result_type>(GetParam()));
  // A run's length, measured: kills are spread over it and a bit beyond.
  std::chrono::microseconds longest(0);
  for (int i = 0; i < 3; ++i) {
    const ProcessResult r = runBinary(
        with({"add", minuteOf(1, i) + "-" + minuteOf(1, i + 1)}, tagArgs(3)), RunLimits{});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    longest = std::max<std::chrono::microseconds>(longest, r.took);
  }
  const int64_t spread = std::max<int64_t>(longest.count() * 3 / 2, 2000);
  int killed = 0;
  constexpr int kRuns = 105;  // 15 of each command
  constexpr int kKills = 30;
  constexpr int kMaxRuns = 4 * kRuns;
  int runs = 0;
  for (int i = 0; i < kMaxRuns && (i < kRuns || killed < kKills); ++i, ++runs) {
    std::vector<std::string> args;
    switch (i % 7) {
      case 0:
        args = with({"add", minuteOf(1, 10 + i) + "-" + minuteOf(1, 11 + i)}, tagArgs(4));
        break;
      case 1:
        args = with({"start", minuteOf(2, i)}, tagArgs(2));
        break;
      case 2:
        args = {"stop"};
        break;
      case 3:
        args = {"mod", "@" + std::to_string(rng() % 4), "+m"};
        break;
      case 4:
        args = with({"switch", minuteOf(3, i)}, tagArgs(3));
        break;
      case 5:
        args = {"archive", "20240115"};
        break;
      default:
        args = {"delete", "@" + std::to_string(rng() % 6)};
    }
    SCOPED_TRACE(::testing::Message() << "run " << i << ": " << ::testing::PrintToString(args));
    RunLimits limits;
    limits.kill_after = std::chrono::microseconds(rng() % static_cast<uint64_t>(spread));
    const ProcessResult r = runBinary(args, limits);
    killed += r.killed;
    ASSERT_EQ(check(/*cutArchive=*/true), "");
  }
  // Whatever the kills left half moved, the next archive finishes.
  const ProcessResult last = runBinary({"archive", "20240115"}, RunLimits{});
  EXPECT_FALSE(last.killed);
  std::vector<StoredEntry> all;
  EXPECT_EQ(check(/*cutArchive=*/false, &all), "");
  std::printf("kills: %d of %d runs killed before their end, %zu entries left\n", killed, runs,
              all.size());
  EXPECT_GE(killed, kKills);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledAtRandomMomentsTest, ::testing::Values(5, 6));

// Each command on a disk that is full from a given offset on (the largest
// file size the process may write): it fails or succeeds, every entry is
// whole or absent, and once there is space the same command succeeds; no
// leftover of the failed one blocks it.
TEST_F(EntryChangesProcessTest, OnAFullDiskEveryEntryIsWholeOrAbsentAndTheCommandWorksLater) {
  runBinaryOk({"status"});
  for (int i = 0; i < 3; ++i) {
    runBinaryOk(with({"add", minuteOf(1, i * 5) + "-" + minuteOf(1, i * 5 + 2)}, tagArgs(3)));
  }
  runBinaryOk(with({"start", minuteOf(2, 0)}, tagArgs(2)));
  const std::string main = platform::ReadFile(file("kavo.db")).value;
  const std::string archive = platform::ReadFile(file("kavoarch.db")).value;
  ASSERT_FALSE(main.empty());
  const std::vector<std::vector<std::string>> commands = {
      with({"add", "20240305T0900-20240305T1000"}, tagArgs(6)),
      {"stop"},
      {"mod", "@0", "+m"},
      with({"switch", minuteOf(3, 1)}, tagArgs(2)),
      {"archive", "+k3"},  // the finished entries only
      {"delete", "@1"},
  };
  int failed = 0, runs = 0;
  for (const auto& args : commands) {
    for (uint64_t limit = 4096 + 512; limit < main.size(); limit += 6 * 1024) {
      SCOPED_TRACE(::testing::Message()
                   << ::testing::PrintToString(args) << " with files limited to " << limit);
      ASSERT_TRUE(
          platform::ReplaceFile(*platform::PosixFileSystem(), file("kavo.db"), main, 0600).ok());
      ASSERT_TRUE(
          platform::ReplaceFile(*platform::PosixFileSystem(), file("kavoarch.db"), archive, 0600)
              .ok());
      RunLimits full;
      full.file_size = limit;
      const ProcessResult r = runBinary(args, full);
      ++runs;
      ASSERT_FALSE(r.killed) << r.out;
      ASSERT_EQ(check(/*cutArchive=*/true), "") << r.out;
      if (r.exit_code == 0) continue;
      ++failed;
      const ProcessResult again = runBinary(args, RunLimits{});
      EXPECT_EQ(again.exit_code, 0) << "first:\n" << r.out << "then:\n" << again.out;
      EXPECT_EQ(check(/*cutArchive=*/false), "");
    }
  }
  std::printf("full disk: %d of %d runs failed\n", failed, runs);
  EXPECT_GT(failed, runs / 3);
}

// 200 mixed commands started at once on one database: all end, no entry
// is half or doubled, no stop is lost (as many entries are finished as
// stops reported), every added entry is there.
TEST_F(EntryChangesProcessTest, TwoHundredConcurrentCommandsLoseNothing) {
  runBinaryOk({"status"});
  constexpr int kRunning = 4;
  for (int i = 0; i < kRunning; ++i) runBinaryOk(with({"start", minuteOf(2, 900 + i)}, {"+k0"}));
  constexpr int kCommands = 200;
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < kCommands; ++i) {
    switch (i % 6) {
      case 0:
        commands.push_back(with({"start", minuteOf(2, i)}, {"+k0"}));
        break;
      case 1:
        commands.push_back({"stop"});
        break;
      case 2:
        commands.push_back(with({"add", minuteOf(1, i) + "-" + minuteOf(1, i + 1)}, tagArgs(3)));
        break;
      case 3:
        commands.push_back({"mod", "@0", "+m"});
        break;
      case 4:
        commands.push_back({"archive", "20240201"});
        break;
      default:
        commands.push_back({"list"});
    }
  }
  std::vector<ProcessResult> results(commands.size());
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i) {
      threads.emplace_back([&, i] { results[i] = runBinary(commands[i], RunLimits{}); });
    }
    for (std::thread& t : threads) t.join();
  }
  int started = 0, stopped = 0, added = 0;
  std::chrono::milliseconds slowest(0);
  for (size_t i = 0; i < results.size(); ++i) {
    const ProcessResult& r = results[i];
    SCOPED_TRACE(::testing::PrintToString(commands[i]));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, "");
    slowest = std::max(slowest, r.took);
    const std::string& word = commands[i][0];
    if (word == "start" && r.exit_code == 0) ++started;
    if (word == "add" && r.exit_code == 0) ++added;
    if (word == "stop") stopped += r.out.rfind("Stopped: ", 0) == 0;
    if (word == "start" || word == "add" || word == "mod" || word == "list") {
      EXPECT_EQ(r.exit_code, 0) << r.out;
    }
  }
  std::vector<StoredEntry> all;
  ASSERT_EQ(check(/*cutArchive=*/false, &all), "");
  int running = 0, finishedTimers = 0, addedThere = 0;
  for (const StoredEntry& e : all) {
    if (e.tags[0] == "k0") {
      (e.category == timeentries::TypeCurrent ? running : finishedTimers) += 1;
    } else {
      ++addedThere;
    }
  }
  EXPECT_EQ(running, kRunning + started - stopped);
  EXPECT_EQ(finishedTimers, stopped);
  EXPECT_EQ(addedThere, added);
  EXPECT_EQ(started, kCommands / 6 + 1);
  std::printf("concurrent: %d starts, %d stops, %d adds; slowest command %lld ms\n", started,
              stopped, added, static_cast<long long>(slowest.count()));
}

}  // namespace
}  // namespace kavo::testing
