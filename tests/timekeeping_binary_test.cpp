// The real kavo binary: exit codes, silence on standard error, and several
// invocations at once waiting for each other's lock.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

using timeentries::TypeCurrent;
using timeentries::TypeRecent;

class TimekeepingBinaryTest : public KavoE2E {
 protected:
  // Runs the binary once per argument list, all at the same time; the
  // results in the order of the lists.
  std::vector<cmd::testing::ProcessResult> runAtOnce(
      const std::vector<std::vector<std::string>>& argLists) {
    std::vector<cmd::testing::ProcessResult> results(argLists.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < argLists.size(); ++i) {
      threads.emplace_back([this, i, &argLists, &results] { results[i] = runBinary(argLists[i]); });
    }
    for (std::thread& t : threads) t.join();
    return results;
  }
};

// The binary reads the real clock, so only what does not depend on it is
// compared exactly.
TEST_F(TimekeepingBinaryTest, ExitCodesAndNothingOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out_prefix;
  };
  const Case cases[] = {
      {{"stop"}, 1, "Error finding timer with id: 0\n"},
      {{"cont"}, 1, "No recent time entries found\n"},
      {{"start", "foo"}, 1, "No start time given\n"},
      // Explicit starts: entries made within one second must not share one.
      {{"start", "+work", "20240301T0800"},
       0,
       "Started: 2024/03/01 08:00:00 - **:**:** [ work ]\n"},
      {{"status"}, 0, "Current Time: "},
      {{}, 0, "Current Time: "},
      {{"stop", "@x"}, 1, "Error parsing timer id: "},
      {{"stop"}, 0, "Stopped: "},
      {{"cont", "+more", "20240302T0800"},
       0,
       "Started: 2024/03/02 08:00:00 - **:**:** [ more work ]\n"},
      {{"switch", "+next", "20240303T0800"}, 0, "Stopped: "},
      {{"add", "20240305T0900-20240305T1000", "+a"},
       0,
       "Added Time Entry: 2024/03/05 09:00:00 - 2024/03/05 10:00:00 [ a ]\n"},
      {{"add", "20240305T0900-20240305T1100"},
       1,
       "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n"},
      {{"mod", "@x"}, 1, "error parsing timer id: "},
      {{"mod", "@99"}, 1, "Unable to find timer with id: 99\n"},
      {{"tags"}, 0, "a\nmore\nnext\nwork\n"},
      {{"fuzzyparse", "20240305T0930"}, 0, "2024-03-05T09:30:00+01:00\n"},
      {{"fuzzyparse", "nonsense"}, 1, "Unable to parse time: nonsense\n"},
      {{"detail", "@0"}, 1, "Not implemented yet.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    cmd::testing::ProcessResult r = runBinary(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(stored(TypeCurrent).size(), 1u);  // next
  EXPECT_EQ(stored(TypeRecent).size(), 3u);   // work, more and the added one
}

// Each invocation waits for the others' lock on the database file: eight
// adds started together all succeed and all eight entries are there.
TEST_F(TimekeepingBinaryTest, ConcurrentAddsAllLand) {
  ASSERT_EQ(runBinary({"status"}).exit_code, 0);  // first run: files made
  constexpr int kProcesses = 8;
  std::vector<std::vector<std::string>> adds;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string hour = std::to_string(10 + i);
    adds.push_back({"add", "20240305T" + hour + "00-20240305T" + hour + "30", "+p" + hour});
  }
  const std::vector<cmd::testing::ProcessResult> results = runAtOnce(adds);
  for (int i = 0; i < kProcesses; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[static_cast<size_t>(i)].exit_code, 0) << results[static_cast<size_t>(i)].out;
    EXPECT_EQ(results[static_cast<size_t>(i)].err, "");
  }
  Lines expected;
  for (int i = kProcesses - 1; i >= 0; --i) {
    const std::string hour = std::to_string(10 + i);
    expected.push_back("2024-03-05T" + hour + ":00:00+01:00 - 2024-03-05T" + hour +
                       ":30:00+01:00 [ p" + hour + " ]");
  }
  EXPECT_EQ(stored(TypeRecent), expected);
}

// A first run of every invocation also creates the files; a concurrent
// first run must not break either.
TEST_F(TimekeepingBinaryTest, ConcurrentFirstRuns) {
  constexpr int kProcesses = 8;
  std::vector<std::vector<std::string>> starts;
  for (int i = 0; i < kProcesses; ++i) {
    starts.push_back({"start", "20240305T" + std::to_string(10 + i) + "00"});
  }
  for (const cmd::testing::ProcessResult& r : runAtOnce(starts)) {
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(stored(TypeCurrent).size(), static_cast<size_t>(kProcesses));
}

}  // namespace
}  // namespace kavo::testing
