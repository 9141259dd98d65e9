// status, tags, detail and fuzzyparse, end to end. The clock stands at
// Tuesday 2024-03-05 14:00:00 in Europe/Berlin (+01:00) unless a test moves it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

// These tests set up entries with runOk, run one command through the fixture and compare its exit
// code and complete output as a single Outcome. With the clock pinned, even elapsed times can be
// compared exactly. Commands within a test share the stored entries, so their order matters.
class StatusTest : public KavoE2E {};

TEST_F(StatusTest, NoTimerRunning) {
  // A finished entry is in the store, yet status must still report no timer: it counts running
  // entries only.
  runOk({"add", "9:00-10:00", "+done"});
  const Outcome expected{0, "Current Time: Mar  5 14:00:00\nNo timer running\n"};
  EXPECT_EQ(run({"status"}), expected);
  // Extra arguments, even a reference to a timer that does not exist, change neither the output
  // nor the exit code.
  EXPECT_EQ(run({"status", "ignored", "@3"}), expected);
  // kavo alone is kavo status.
  EXPECT_EQ(run({}), expected);
}

TEST_F(StatusTest, TimersStartedTodayUseTheShortForm) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00", "+b", "+c"});
  runOk({"start", "11:59"});
  // Five seconds past the minute make the seconds column non-zero: 11:59:00 to 14:00:05 is 2h 1m
  // 5s. The listing runs from the newest start to the oldest, so the timer started last is @0.
  setNow(2024, 3, 5, 14, 0, 5);
  EXPECT_EQ(run({"status"}), (Outcome{0,
                                      "Current Time: Mar  5 14:00:05\n"
                                      "Active Timers (3)\n"
                                      "  @0 11:59 - **:** ( 2h  1m  5s) \n"
                                      "  @1 10:00 - **:** ( 4h  0m  5s)  [ b, c ] \n"
                                      "  @2 09:00 - **:** ( 5h  0m  5s)  [ a ] \n"}));
}

TEST_F(StatusTest, OneTimerFromAnotherDayTurnsEveryLineLong) {
  runOk({"start", "10:00", "+b"});
  // From 22:00 to 14:00 the next day is 16h. This timer alone is from another day, but @0 must
  // switch to the dated form too.
  runOk({"start", "2024-03-04 22:00", "+a"});
  const std::string pad(14, ' ');
  EXPECT_EQ(run({"status"}), (Outcome{0,
                                      "Current Time: Mar  5 14:00:00\n"
                                      "Active Timers (2)\n"
                                      "  @0 Mar  5 10:00:00 (" +
                                          pad +
                                          " 4h  0m  0s)  [ b ] \n"
                                          "  @1 Mar  4 22:00:00 (" +
                                          pad + "16h  0m  0s)  [ a ] \n"}));
}

// Only the day of the month is compared.
TEST_F(StatusTest, ATimerOfTheSameDayLastMonthKeepsTheShortForm) {
  // Both dates fall on a 5th, so the line shows no date and only the duration tells them apart:
  // one month to March 5 09:00, then 5h to 14:00.
  runOk({"start", "2024-02-05 09:00"});
  EXPECT_EQ(run({"status"}), (Outcome{0,
                                      "Current Time: Mar  5 14:00:00\n"
                                      "Active Timers (1)\n"
                                      "  @0 09:00 - **:** ( 1m  0d  5h  0m  0s) \n"}));
}

TEST_F(StatusTest, WestOfUtcTheDayIsTheLocalOne) {
  pinZone("America/New_York");
  setNow(2024, 3, 5, 21, 30);  // 02:30 on the 6th in UTC
  runOk({"start", "20:00", "+evening"});
  // In UTC this start is 13:00 on the 5th while the clock is already on the 6th, so comparing UTC
  // days would wrongly give the long form.
  runOk({"start", "2024-03-05 08:00"});
  EXPECT_EQ(run({"status"}), (Outcome{0,
                                      "Current Time: Mar  5 21:30:00\n"
                                      "Active Timers (2)\n"
                                      "  @0 20:00 - **:** ( 1h 30m  0s)  [ evening ] \n"
                                      "  @1 08:00 - **:** (13h 30m  0s) \n"}));
}

TEST_F(StatusTest, TagsListsEachNonArchivedTagOnceInByteOrder) {
  EXPECT_EQ(run({"tags"}), (Outcome{0, ""}));
  runOk({"start", "9:00", "+work", "+Zeta"});
  // Byte order puts digits before capitals and capitals before small letters, and keeps Work and
  // work as two tags.
  runOk({"add", "8:00-8:30", "+work", "+alpha", "+10", "+Work"});
  runOk({"add", "7:00-7:30", "+archived-only", "+alpha"});
  // Archiving the 7:00 entry hides archived-only, while alpha stays listed because the 8:00 entry
  // carries it too.
  archiveStored("2024-03-05T07:00:00+01:00");
  EXPECT_EQ(run({"tags", "ignored"}), (Outcome{0, "10\nWork\nZeta\nalpha\nwork\n"}));
}

TEST_F(StatusTest, FuzzyParseShowsTheTimestampText) {
  struct Case {
    std::vector<std::string> args;
    Outcome expected;
  };
  // An empty argument is reported as unparsable, whereas a missing one fails without any message.
  const Case cases[] = {
      {{"fuzzyparse", "9:30"}, {0, "2024-03-05T09:30:00+01:00\n"}},
      {{"fuzzyparse", "9:15PM", "ignored"}, {0, "2024-03-05T21:15:00+01:00\n"}},
      // A summer date typed in winter keeps the winter offset.
      {{"fuzzyparse", "2024-07-01 09:00"}, {0, "2024-07-01T09:00:00+01:00\n"}},
      {{"fuzzyparse", "nonsense"}, {1, "Unable to parse time: nonsense\n"}},
      {{"fuzzyparse", ""}, {1, "Unable to parse time: \n"}},
      {{"fuzzyparse"}, {1, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.expected);
  }
  // The same text now yields -05:00, so the offset comes from the local zone.
  pinZone("America/New_York");
  EXPECT_EQ(run({"fuzzyparse", "9:30"}), (Outcome{0, "2024-03-05T09:30:00-05:00\n"}));
}

TEST_F(StatusTest, DetailIsNotImplemented) {
  // With a timer running, @0 names a real entry, so the failure is not due to a bad reference.
  runOk({"start", "9:00"});
  EXPECT_EQ(run({"detail", "@0"}), (Outcome{1, "Not implemented yet.\n"}));
  EXPECT_EQ(run({"detail"}), (Outcome{1, "Not implemented yet.\n"}));
}

}  // namespace
}  // namespace kavo::testing
