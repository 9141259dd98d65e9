// start, stop (end), switch and cont, end to end. The clock stands at
// Tuesday 2024-03-05 14:00:00 in Europe/Berlin (+01:00) unless a test moves it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

using timeentries::TagCollection;
using timeentries::TimeEntry;
using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

class TimekeepingTest : public KavoE2E {};

TEST_F(TimekeepingTest, StartWithoutArgumentsStartsNowWithoutTags) {
  EXPECT_EQ(run({"start"}), (Outcome{0, "Started: 14:00 - **:**\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T14:00:00+01:00 Running"});
  EXPECT_EQ(stored(TypeRecent), Lines{});
}

TEST_F(TimekeepingTest, StartReadsTheFirstNonTagArgumentAsItsTime) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
    std::string stored;
  };
  const Case cases[] = {
      {{"start", "9:00", "+work"},
       "Started: 09:00 - **:** [ work ]\n",
       "2024-03-05T09:00:00+01:00 [ work ] Running"},
      {{"start", "+work", "9:00"},
       "Started: 09:00 - **:** [ work ]\n",
       "2024-03-05T09:00:00+01:00 [ work ] Running"},
      {{"start", "9:00", "10:00"}, "Started: 09:00 - **:**\n", "2024-03-05T09:00:00+01:00 Running"},
      {{"start", "+a", "+a", "9:15PM"},
       "Started: 21:15 - **:** [ a a ]\n",
       "2024-03-05T21:15:00+01:00 [ a a ] Running"},
      {{"start", "2024-03-04 22:00", "+late"},
       "Started: 2024/03/04 22:00:00 - **:**:** [ late ]\n",
       "2024-03-04T22:00:00+01:00 [ late ] Running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    resetHome();
    EXPECT_EQ(run(c.args), (Outcome{0, c.printed}));
    EXPECT_EQ(stored(TypeCurrent), Lines{c.stored});
  }
}

TEST_F(TimekeepingTest, StartWithoutATimeStoresNothing) {
  EXPECT_EQ(run({"start", "foo", "+work"}), (Outcome{1, "No start time given\n"}));
  EXPECT_EQ(run({"start", "", "+work"}), (Outcome{1, "No start time given\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
}

TEST_F(TimekeepingTest, StartKeepsOtherTimersRunning) {
  runOk({"start", "9:00", "+a"});
  EXPECT_EQ(run({"start", "10:00", "+b"}), (Outcome{0, "Started: 10:00 - **:** [ b ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), (Lines{"2024-03-05T10:00:00+01:00 [ b ] Running",
                                        "2024-03-05T09:00:00+01:00 [ a ] Running"}));
}

// Two timers cannot share a start: the second is refused and the first
// keeps its tags and identity.
TEST_F(TimekeepingTest, StartOnTheStartOfARunningTimerIsRefused) {
  runOk({"start", "9:00", "+a"});
  const Lines uuids = storedUUIDs(TypeCurrent);
  EXPECT_EQ(run({"start", "9:00", "+b"}),
            (Outcome{1, "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:00:00+01:00 [ a ] Running"});
  EXPECT_EQ(storedUUIDs(TypeCurrent), uuids);
}

TEST_F(TimekeepingTest, StopEndsOnlyTheNewestRunningTimer) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00", "+b"});
  EXPECT_EQ(run({"stop"}), (Outcome{0, "Stopped: 10:00 - 14:00 ( 4h  0m  0s)  [ b ] \n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:00:00+01:00 [ a ] Running"});
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T10:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ b ]"});
  // end is the same operation.
  EXPECT_EQ(run({"end"}), (Outcome{0, "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
}

TEST_F(TimekeepingTest, StopAllEndsEveryTimerAtTheSameTime) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00"});
  runOk({"start", "11:30", "+c"});
  EXPECT_EQ(run({"stop", "@all", "13:00"}),
            (Outcome{0,
                     "Stopped: 11:30 - 13:00 ( 1h 30m  0s)  [ c ] \n"
                     "Stopped: 10:00 - 13:00 ( 3h  0m  0s) \n"
                     "Stopped: 09:00 - 13:00 ( 4h  0m  0s)  [ a ] \n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
  EXPECT_EQ(stored(TypeRecent),
            (Lines{"2024-03-05T11:30:00+01:00 - 2024-03-05T13:00:00+01:00 [ c ]",
                   "2024-03-05T10:00:00+01:00 - 2024-03-05T13:00:00+01:00",
                   "2024-03-05T09:00:00+01:00 - 2024-03-05T13:00:00+01:00 [ a ]"}));
  // Nothing running: nothing to say, and no failure.
  EXPECT_EQ(run({"stop", "@all"}), (Outcome{0, ""}));
}

TEST_F(TimekeepingTest, StopTakesReferenceAndTimeInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
    Lines running;
    Lines finished;
  };
  const Case cases[] = {
      {{"stop", "17:00", "@1"},
       "Stopped: 09:00 - 17:00 ( 8h  0m  0s)  [ a ] \n",
       {"2024-03-05T10:00:00+01:00 [ b ] Running"},
       {"2024-03-05T09:00:00+01:00 - 2024-03-05T17:00:00+01:00 [ a ]"}},
      {{"stop", "@1", "17:00"},
       "Stopped: 09:00 - 17:00 ( 8h  0m  0s)  [ a ] \n",
       {"2024-03-05T10:00:00+01:00 [ b ] Running"},
       {"2024-03-05T09:00:00+01:00 - 2024-03-05T17:00:00+01:00 [ a ]"}},
      // The last reference and the last readable time win.
      {{"stop", "@1", "@0", "12:00", "", "nonsense", "12:30"},
       "Stopped: 10:00 - 12:30 ( 2h 30m  0s)  [ b ] \n",
       {"2024-03-05T09:00:00+01:00 [ a ] Running"},
       {"2024-03-05T10:00:00+01:00 - 2024-03-05T12:30:00+01:00 [ b ]"}},
      // The stop time is not checked against the start.
      {{"stop", "@1", "8:00"},
       "Stopped: 09:00 - 08:00 ( 1h  0m  0s)  [ a ] \n",
       {"2024-03-05T10:00:00+01:00 [ b ] Running"},
       {"2024-03-05T09:00:00+01:00 - 2024-03-05T08:00:00+01:00 [ a ]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    resetHome();
    runOk({"start", "9:00", "+a"});
    runOk({"start", "10:00", "+b"});
    EXPECT_EQ(run(c.args), (Outcome{0, c.printed}));
    EXPECT_EQ(stored(TypeCurrent), c.running);
    EXPECT_EQ(stored(TypeRecent), c.finished);
  }
}

TEST_F(TimekeepingTest, StopRefusesReferencesToNoRunningTimer) {
  // Five finished entries: @5 exists in the global numbering, but stop
  // counts running timers only.
  for (const char* range : {"1:00-1:30", "2:00-2:30", "3:00-3:30", "4:00-4:30", "5:00-5:30"}) {
    runOk({"add", range});
  }
  EXPECT_EQ(run({"stop"}), (Outcome{1, "Error finding timer with id: 0\n"}));
  runOk({"start", "9:00"});
  runOk({"start", "10:00"});
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  const Case cases[] = {
      {{"stop", "@5"}, "Error finding timer with id: 5\n"},
      {{"stop", "@2"}, "Error finding timer with id: 2\n"},
      {{"stop", "@-1"}, "Error finding timer with id: -1\n"},
      {{"stop", "@x"}, "Error parsing timer id: parsing \"x\": not a decimal integer\n"},
      {{"stop", "@"}, "Error parsing timer id: parsing \"\": not a decimal integer\n"},
      {{"stop", "@ALL"}, "Error parsing timer id: parsing \"ALL\": not a decimal integer\n"},
      {{"stop", "@99999999999999999999"},
       "Error parsing timer id: parsing \"99999999999999999999\": out of range\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{1, c.printed}));
  }
  EXPECT_EQ(stored(TypeCurrent).size(), 2u);
  EXPECT_EQ(stored(TypeRecent).size(), 5u);
}

// Files written before new entries were checked against every category
// may hold a finished entry at the start of a running one: the stop is
// refused and both entries stay as they were.
TEST_F(TimekeepingTest, StopOntoTheStartOfAFinishedEntryIsRefusedAndLosesNothing) {
  runOk({"add", "9:00-9:30", "+done"});
  saveStored(TimeEntry("u-run", at(2024, 3, 5, 9, 0), platform::Time::Zero(),
                       std::make_shared<TagCollection>(std::vector<std::string>{"running"})));
  EXPECT_EQ(run({"stop"}),
            (Outcome{1, "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:00:00+01:00 [ running ] Running"});
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T09:30:00+01:00 [ done ]"});
}

TEST_F(TimekeepingTest, StopAllReportsAFailedStopAndStopsTheOthers) {
  runOk({"add", "9:00-9:30"});
  saveStored(TimeEntry("u-clash", at(2024, 3, 5, 9, 0), platform::Time::Zero(),
                       std::make_shared<TagCollection>(std::vector<std::string>{"clash"})));
  runOk({"start", "10:00", "+fine"});
  EXPECT_EQ(run({"stop", "@all"}),
            (Outcome{1,
                     "Stopped: 10:00 - 14:00 ( 4h  0m  0s)  [ fine ] \n"
                     "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:00:00+01:00 [ clash ] Running"});
  EXPECT_EQ(stored(TypeRecent).size(), 2u);
}

// Just after midnight every stop shows the long form: the span is never
// shorter than the hours since midnight.
TEST_F(TimekeepingTest, StopJustAfterMidnightUsesTheLongForm) {
  setNow(2024, 3, 4, 23, 0);
  runOk({"start", "+late"});
  setNow(2024, 3, 5, 0, 30);
  EXPECT_EQ(run({"stop"}), (Outcome{0, "Stopped: Mar  4 23:00:00 (" + std::string(14, ' ') +
                                           " 1h 30m  0s)  [ late ] \n"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-04T23:00:00+01:00 - 2024-03-05T00:30:00+01:00 [ late ]"});
}

TEST_F(TimekeepingTest, SwitchStopsEveryTimerNowAndStartsTheNewOne) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00", "+b"});
  EXPECT_EQ(run({"switch", "9:30", "+meeting"}),
            (Outcome{0,
                     "Stopped: 10:00 - 14:00 ( 4h  0m  0s)  [ b ] \n"
                     "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n"
                     "Started: 09:30 - **:** [ meeting ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:30:00+01:00 [ meeting ] Running"});
  EXPECT_EQ(stored(TypeRecent),
            (Lines{"2024-03-05T10:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ b ]",
                   "2024-03-05T09:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ a ]"}));
}

TEST_F(TimekeepingTest, SwitchWithoutRunningTimers) {
  // With no reference there is nothing to stop and the new entry starts.
  EXPECT_EQ(run({"switch", "+meeting"}), (Outcome{0, "Started: 14:00 - **:** [ meeting ]\n"}));
  resetHome();
  // With a reference the stop fails and nothing starts.
  EXPECT_EQ(run({"switch", "@0", "+meeting"}), (Outcome{1, "Error finding timer with id: 0\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
}

TEST_F(TimekeepingTest, SwitchWithAReferenceStopsOnlyThatTimer) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00", "+b"});
  EXPECT_EQ(run({"switch", "@1", "+meeting"}),
            (Outcome{0,
                     "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n"
                     "Started: 14:00 - **:** [ meeting ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), (Lines{"2024-03-05T14:00:00+01:00 [ meeting ] Running",
                                        "2024-03-05T10:00:00+01:00 [ b ] Running"}));
  setNow(2024, 3, 5, 15, 0);  // a start of its own
  EXPECT_EQ(run({"switch", "@5", "+other"}), (Outcome{1, "Error finding timer with id: 5\n"}));
  EXPECT_EQ(stored(TypeCurrent).size(), 2u);
}

// A new entry never takes a start that any category holds, the archive
// included: a later stop, archive or modify would meet the other entry and
// be refused for good. switch checks before it stops anything.
TEST_F(TimekeepingTest, ANewEntryAtATakenStartIsRefusedEverywhere) {
  const std::string clash = "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n";
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setup;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"start onto a running entry", {{"start", "9:00"}}, {"start", "9:00", "+x"}},
      {"start onto a finished entry", {{"add", "9:00-10:00"}}, {"start", "9:00", "+x"}},
      {"start onto an archived entry",
       {{"add", "9:00-10:00"}, {"archive", "2024-03-06"}},
       {"start", "9:00", "+x"}},
      {"add onto an archived entry",
       {{"add", "9:00-10:00"}, {"archive", "2024-03-06"}},
       {"add", "9:00-9:30", "+x"}},
      {"add onto a running entry", {{"start", "9:00"}}, {"add", "9:00-9:30", "+x"}},
      {"cont onto a finished entry", {{"add", "9:00-10:00", "+t"}}, {"cont", "9:00"}},
      {"switch onto a finished entry",
       {{"add", "9:00-10:00"}, {"start", "11:00", "+keeps"}},
       {"switch", "9:00", "+x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetHome();
    for (const auto& step : c.setup) runOk(step);
    const Lines current = stored(TypeCurrent), recent = stored(TypeRecent),
                archive = stored(TypeArchive);
    EXPECT_EQ(run(c.args), (Outcome{1, clash}));
    EXPECT_EQ(stored(TypeCurrent), current);
    EXPECT_EQ(stored(TypeRecent), recent);
    EXPECT_EQ(stored(TypeArchive), archive);
  }
}

// start, stop and start again within one second: the second start is
// refused, and the timers that run can still be stopped.
TEST_F(TimekeepingTest, StartStopStartInOneSecondLeavesEveryTimerStoppable) {
  runOk({"start", "9:00", "+other"});
  runOk({"start", "+a"});
  runOk({"stop", "@0"});
  EXPECT_EQ(run({"start", "+b"}),
            (Outcome{1, "An entry starting at 2024-03-05T14:00:00+01:00 already exists\n"}));
  EXPECT_EQ(run({"stop"}), (Outcome{0, "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ other ] \n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
}

// Only the last reference is switch's; the earlier one goes on to start,
// where it is the first argument that is not a tag.
TEST_F(TimekeepingTest, SwitchPassesEarlierReferencesOnToStart) {
  runOk({"start", "9:00", "+a"});
  runOk({"start", "10:00", "+b"});
  EXPECT_EQ(run({"switch", "@1", "@0", "+meeting"}),
            (Outcome{1,
                     "Stopped: 10:00 - 14:00 ( 4h  0m  0s)  [ b ] \n"
                     "No start time given\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T09:00:00+01:00 [ a ] Running"});
}

TEST_F(TimekeepingTest, ContinueCopiesTheTagsOfTheLatestFinishedEntry) {
  runOk({"add", "8:00-9:00", "+old"});
  runOk({"add", "10:00-11:00", "+work", "+meeting"});
  runOk({"start", "12:00", "+running"});  // running entries are not continued
  EXPECT_EQ(run({"cont"}), (Outcome{0, "Started: 14:00 - **:** [ work meeting ]\n"}));
  EXPECT_EQ(run({"cont", "+extra", "13:00"}),
            (Outcome{0, "Started: 13:00 - **:** [ extra work meeting ]\n"}));
  EXPECT_EQ(run({"cont", "+work", "12:30"}),
            (Outcome{0, "Started: 12:30 - **:** [ work work meeting ]\n"}));
  EXPECT_EQ(stored(TypeCurrent).size(), 4u);
  EXPECT_EQ(stored(TypeRecent).size(), 2u);
}

TEST_F(TimekeepingTest, ContinueWithoutFinishedEntries) {
  runOk({"start", "9:00", "+a"});
  EXPECT_EQ(run({"cont"}), (Outcome{1, "No recent time entries found\n"}));
  EXPECT_EQ(stored(TypeCurrent).size(), 1u);
}

// West of UTC the evening is already the next day in UTC; entries and
// renderings still follow the local wall clock.
TEST_F(TimekeepingTest, WestOfUtcTheLocalDateAndOffsetRule) {
  pinZone("America/New_York");
  setNow(2024, 3, 5, 21, 0);
  EXPECT_EQ(run({"start", "20:00", "+evening"}),
            (Outcome{0, "Started: 20:00 - **:** [ evening ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T20:00:00-05:00 [ evening ] Running"});
  EXPECT_EQ(run({"stop"}), (Outcome{0, "Stopped: 20:00 - 21:00 ( 1h  0m  0s)  [ evening ] \n"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T20:00:00-05:00 - 2024-03-05T21:00:00-05:00 [ evening ]"});
}

// A typed time that reads as the zero point in time (in Berlin,
// 00010101T01:00; in UTC, 0001-01-01) stands for "no time": stop ignores it
// as any other unreadable time and stops at the current time, and start
// finds no start.
TEST_F(TimekeepingTest, ATypedTimeAtTheZeroPointIsNoTime) {
  runOk({"start", "9:00", "+a"});
  EXPECT_EQ(run({"stop", "00010101T01:00"}),
            (Outcome{0, "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ a ]"});
  EXPECT_EQ(run({"start", "00010101T01:00"}), (Outcome{1, "No start time given\n"}));
  EXPECT_EQ(run({"fuzzyparse", "00010101T01:00"}),
            (Outcome{1, "Unable to parse time: 00010101T01:00\n"}));
  pinZone("UTC");
  EXPECT_EQ(run({"start", "0001-01-01"}), (Outcome{1, "No start time given\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
}

}  // namespace
}  // namespace kavo::testing
