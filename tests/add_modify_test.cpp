// add and modify (mod), end to end. The clock stands at Tuesday 2024-03-05
// 14:00:00 in Europe/Berlin (+01:00) unless a test moves it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

// Adds nothing to the fixture. The separate type gives these tests a suite name of their own, so a
// filter such as AddTest.* picks them out.
class AddTest : public KavoE2E {};

// Each case checks two forms of the same entry: the printed line, which shortens a time on the
// current day to hours and minutes, and the stored line with full date and offset. In
// 20240304T2200-0130 the start lies on the day before, so it is printed with its date, while the
// bare end 01:30 is taken on the current day, 5 March.
TEST_F(AddTest, AddStoresAFinishedEntry) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
    std::string stored;
  };
  const Case cases[] = {
      {{"add", "9:00-10:30", "+work"},
       "Added Time Entry: 09:00 - 10:30 [ work ]\n",
       "2024-03-05T09:00:00+01:00 - 2024-03-05T10:30:00+01:00 [ work ]"},
      {{"add", "+work", "9:00-10:30"},
       "Added Time Entry: 09:00 - 10:30 [ work ]\n",
       "2024-03-05T09:00:00+01:00 - 2024-03-05T10:30:00+01:00 [ work ]"},
      // An open end is now.
      {{"add", "9:00-"},
       "Added Time Entry: 09:00 - 14:00\n",
       "2024-03-05T09:00:00+01:00 - 2024-03-05T14:00:00+01:00"},
      // A later range replaces both bounds; unreadable ranges and other
      // arguments are passed over in silence; a third piece is ignored.
      {{"add", "8:00-9:00", "10:00-11:00"},
       "Added Time Entry: 10:00 - 11:00\n",
       "2024-03-05T10:00:00+01:00 - 2024-03-05T11:00:00+01:00"},
      {{"add", "9:00-nonsense", "10:00-11:00"},
       "Added Time Entry: 10:00 - 11:00\n",
       "2024-03-05T10:00:00+01:00 - 2024-03-05T11:00:00+01:00"},
      {{"add", "10:00-11:00", "-", "2024-03-01", "x"},
       "Added Time Entry: 10:00 - 11:00\n",
       "2024-03-05T10:00:00+01:00 - 2024-03-05T11:00:00+01:00"},
      {{"add", "10:00-11:00-12:00"},
       "Added Time Entry: 10:00 - 11:00\n",
       "2024-03-05T10:00:00+01:00 - 2024-03-05T11:00:00+01:00"},
      {{"add", "9:00-10:00", "+a", "+a"},
       "Added Time Entry: 09:00 - 10:00 [ a a ]\n",
       "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ a a ]"},
      {{"add", "20240304T2200-0130"},
       "Added Time Entry: 2024/03/04 22:00:00 - 01:30\n",
       "2024-03-04T22:00:00+01:00 - 2024-03-05T01:30:00+01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Cases share start times (the first two both begin at 09:00) and add refuses a start that is
    // already taken, so each case needs a fresh home.
    resetHome();
    EXPECT_EQ(run(c.args), (Outcome{0, c.printed}));
    // Comparing with a one-line list also proves that a replaced range, such as 8:00-9:00 before
    // 10:00-11:00, left no entry of its own.
    EXPECT_EQ(stored(TypeRecent), Lines{c.stored});
    EXPECT_EQ(stored(TypeCurrent), Lines{});
  }
}

TEST_F(AddTest, AddRefusesRangesWithoutStartOrWithAnEndNotAfterIt) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // A start counts only as part of a range within one argument: 9:00 alone has no dash, -10:30 has
  // nothing before it, and three separate arguments are not joined. An end equal to the start is
  // refused like an earlier one. The open end of 15:00- becomes 14:00, the current time, and so
  // falls before the start.
  const Case cases[] = {
      {{"add"}, "No start time given\n"},
      {{"add", "9:00"}, "No start time given\n"},
      {{"add", "-10:30"}, "No start time given\n"},
      {{"add", "9:00", "-", "10:30"}, "No start time given\n"},
      {{"add", "2024-03-05"}, "No start time given\n"},
      {{"add", "10:30-9:00"}, "End time is before start time\n"},
      {{"add", "9:00-9:00"}, "End time is before start time\n"},
      {{"add", "15:00-"}, "End time is before start time\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{1, c.printed}));
  }
  // No case may store anything, so the cases share one home and a single check after the loop
  // covers them all.
  EXPECT_EQ(stored(TypeRecent), Lines{});
}

// Entries collide on their start alone: 9:00-11:00 is refused beside 9:00-10:00 although end and
// tags differ.
TEST_F(AddTest, AddOnTheStartOfAnotherEntryIsRefusedAndLosesNothing) {
  ASSERT_EQ(run({"add", "9:00-10:00", "+first"}).code, 0);
  const Lines uuids = storedUUIDs(TypeRecent);
  EXPECT_EQ(run({"add", "9:00-11:00", "+second"}),
            (Outcome{1, "An entry starting at 2024-03-05T09:00:00+01:00 already exists\n"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ first ]"});
  // The stored lines show no uuid, so only this comparison would notice the first entry being
  // replaced by an identical one.
  EXPECT_EQ(storedUUIDs(TypeRecent), uuids);
}

// Two running timers (@0 at 10:00, @1 at 09:00), three finished entries
// (@2 at 08:00, @3 at 07:00, @4 at 06:00) and, in some tests, archived ones.
class ModifyTest : public KavoE2E {
 protected:
  // Builds the entries through the commands themselves. Numbers count running timers first, then
  // finished entries, each with the latest start first, so the timer started at 10:00 is @0. The
  // 07:00 entry carries meeting twice so that a test can see how many copies a removal takes.
  void SetUp() override {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"start", "9:00", "+a"},
             {"start", "10:00", "+b"},
             {"add", "8:00-8:30", "+x"},
             {"add", "7:00-7:30", "+meeting", "+y", "+meeting"},
             {"add", "6:00-6:30"},
         }) {
      runOk(args);
    }
    // Taken after all commands have run. Finished entries follow the two running ones, so
    // finished_[i] is the entry numbered @(i+2): finished_[1] is @3, at 07:00.
    running_ = stored(TypeCurrent);
    finished_ = stored(TypeRecent);
  }
  void expectUnchanged() {
    EXPECT_EQ(stored(TypeCurrent), running_);
    EXPECT_EQ(stored(TypeRecent), finished_);
  }
  Lines running_;
  Lines finished_;
};

// Without a reference, mod acts on @0, the running timer with the latest start.
TEST_F(ModifyTest, TagsOfARunningTimerChangeAndItKeepsRunning) {
  EXPECT_EQ(run({"mod", "+review"}),
            (Outcome{0, "Modified Timer:\n  10:00 - **:** [ b review ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), (Lines{"2024-03-05T10:00:00+01:00 [ b review ] Running",
                                        "2024-03-05T09:00:00+01:00 [ a ] Running"}));
  EXPECT_EQ(stored(TypeRecent), finished_);
}

TEST_F(ModifyTest, TagsOfAFinishedEntryAreAddedThenRemoved) {
  // call is added, then the first of the two meetings goes.
  EXPECT_EQ(run({"modify", "@3", "-meeting", "+call"}),
            (Outcome{0, "Modified Timer:\n  07:00 - 07:30 [ y meeting call ]\n"}));
  // A tag already there is not added twice, and the entry is still saved.
  EXPECT_EQ(run({"mod", "@3", "+call", "-absent"}),
            (Outcome{0, "Modified Timer:\n  07:00 - 07:30 [ y meeting call ]\n"}));
  // The whole list is compared, so a change to a neighbour or to the order would show as well.
  EXPECT_EQ(stored(TypeRecent),
            (Lines{finished_[0],
                   "2024-03-05T07:00:00+01:00 - 2024-03-05T07:30:00+01:00 [ y meeting call ]",
                   finished_[2]}));
  EXPECT_EQ(stored(TypeCurrent), running_);
}

// Unlike add, mod accepts an end before the start: the 06:00 entry is stored as ending at 05:00 on
// the same day.
TEST_F(ModifyTest, EndOfAFinishedEntryIsSetUnchecked) {
  EXPECT_EQ(run({"mod", "@3", "end:17:00"}),
            (Outcome{0, "Modified Timer:\n  07:00 - 17:00 [ meeting y meeting ]\n"}));
  EXPECT_EQ(run({"mod", "@4", "end:5:00"}), (Outcome{0, "Modified Timer:\n  06:00 - 05:00\n"}));
  EXPECT_EQ(stored(TypeRecent),
            (Lines{finished_[0],
                   "2024-03-05T07:00:00+01:00 - 2024-03-05T17:00:00+01:00 [ meeting y meeting ]",
                   "2024-03-05T06:00:00+01:00 - 2024-03-05T05:00:00+01:00"}));
}

TEST_F(ModifyTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // The five entries are numbered 0 to 4, so @5 is the first number past the end. @-1 is read as a
  // number and fails at the lookup, whereas @x fails at parsing. The start: case also carries
  // valid tag changes, which must not be saved on their own.
  const Case cases[] = {
      {{"mod", "@0", "end:17:00"},
       "Timer has not been stopped. Cowardly refusing to modify stop time.\n"},
      {{"mod", "@3", "start:9:00", "+z", "-y"}, "Not supported\n"},
      {{"mod", "@99"}, "Unable to find timer with id: 99\n"},
      {{"mod", "@5", "+z"}, "Unable to find timer with id: 5\n"},
      {{"mod", "@-1"}, "Unable to find timer with id: -1\n"},
      {{"mod", "@x", "+z"}, "error parsing timer id: parsing \"x\": not a decimal integer\n"},
      // Times are read before the reference.
      {{"mod", "@x", "end:nonsense"}, "Unable to parse end time: nonsense\n"},
      {{"mod", "start:", "@3"}, "Unable to parse start time: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{1, c.printed}));
  }
  expectUnchanged();
}

// An end at the zero point in time would make the finished entry running
// again, stored in "current" beside its copy in "recent".
TEST_F(ModifyTest, AnEndAtTheZeroPointIsNoTime) {
  // 01:00 at offset +01:00 is midnight UTC on 1 January of year 1, the zero point itself.
  EXPECT_EQ(run({"mod", "@2", "end:00010101T01:00"}),
            (Outcome{1, "Unable to parse end time: 00010101T01:00\n"}));
  expectUnchanged();
}

// An end for the running @0 would be refused, so success here shows that the earlier reference is
// dropped before that check.
TEST_F(ModifyTest, LastReferenceAndLastTimeWin) {
  EXPECT_EQ(run({"mod", "@0", "end:10:00", "@2", "end:9:00", "+late"}),
            (Outcome{0, "Modified Timer:\n  08:00 - 09:00 [ x late ]\n"}));
  EXPECT_EQ(stored(TypeRecent)[0],
            "2024-03-05T08:00:00+01:00 - 2024-03-05T09:00:00+01:00 [ x late ]");
}

// An archived entry is corrected in the archive; no copy of it appears
// among the finished entries.
TEST_F(ModifyTest, ArchivedEntryIsWrittenBackToTheArchive) {
  // The 06:00 entry is archived first yet is listed last below: the order follows the start, not
  // the moment of archiving.
  archiveStored("2024-03-05T06:00:00+01:00");
  archiveStored("2024-03-05T07:00:00+01:00");
  // Now @2 is the 08:00 entry, @3 the archived 07:00 one and @4 the 06:00 one.
  EXPECT_EQ(run({"mod", "@4", "+late", "end:6:45"}),
            (Outcome{0, "Modified Timer:\n  06:00 - 06:45 [ late ]\n"}));
  EXPECT_EQ(stored(TypeArchive),
            (Lines{"2024-03-05T07:00:00+01:00 - 2024-03-05T07:30:00+01:00 [ meeting y meeting ]",
                   "2024-03-05T06:00:00+01:00 - 2024-03-05T06:45:00+01:00 [ late ]"}));
  // Only the 08:00 entry was left here; a modified entry written to the wrong category would
  // appear as a second line.
  EXPECT_EQ(stored(TypeRecent), Lines{finished_[0]});
  EXPECT_EQ(stored(TypeCurrent), running_);
}

}  // namespace
}  // namespace kavo::testing
