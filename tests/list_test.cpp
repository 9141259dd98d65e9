// kavo list: selection by period, tag and database, the day headers with
// their rounded totals, the @N column and the two messages for no entries.
// The clock stands at Tuesday 2024-03-05 14:00 in Europe/Berlin unless a
// test moves it.

#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace kavo::testing {
namespace {

// A test stores entries through the fixture, then compares exit code and whole output, so one
// changed space fails it. The order of the setup calls doesn't matter: the listing puts the
// running entry first, then the finished ones from newest to oldest.
class ListTest : public ReportTest {};

// The running entry counts up to the clock, 22:00 to 14:00 being 16 hours, and all of it is booked
// on the day it started. Its end is masked in the pattern of its start, so a start with a date
// gets **:**:**.
TEST_F(ListTest, DefaultListsRunningFirstAndCountsItToNow) {
  running(at(2024, 3, 4, 22, 0), {"work"});
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 30), {"work", "meeting"});
  finished(at(2024, 3, 4, 10, 0), at(2024, 3, 4, 11, 0));  // ended yesterday: not listed
  EXPECT_EQ(run({"list"}), (Outcome{0,
                                    "2024/03/04 ( 16.00 )\n"
                                    "   2024/03/04 22:00:00 - **:**:** [ work ]\n"
                                    "2024/03/05 ( 1.50 )\n"
                                    "   09:00 - 10:30 [ work meeting ]\n"
                                    "\n"}));
  // ls is the same operation.
  EXPECT_EQ(run({"ls"}).out, run({"list"}).out);
}

// "Today" starts at the threshold before now (14 hours at 14:00): what
// ends at it is not listed, what ends a second later is.
TEST_F(ListTest, DefaultListsWhatEndsAfterTheStartOfToday) {
  finished(at(2024, 3, 4, 23, 0), at(2024, 3, 4, 23, 59, 59));
  finished(at(2024, 3, 4, 22, 0), at(2024, 3, 5, 0, 0, 0));
  // Start and end pick their pattern separately: yesterday's start is printed with its date,
  // today's end as 00:00, which hides the one second. The total of 3:00:01 rounds to 3.00.
  finished(at(2024, 3, 4, 21, 0), at(2024, 3, 5, 0, 0, 1));
  EXPECT_EQ(run({"list"}), (Outcome{0,
                                    "2024/03/04 ( 3.00 )\n"
                                    "   2024/03/04 21:00:00 - 00:00\n"
                                    "\n"}));
}

// Putting the running entry first can split a day in two. 2024-03-04 holds 16 running hours and 1
// finished hour, and both of its headers show 17.00, so the totals have to be complete before the
// first line is written.
TEST_F(ListTest, DayHeaderRepeatsWithTheFullTotalWhenTheDayComesBack) {
  running(at(2024, 3, 4, 22, 0));
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 30));
  finished(at(2024, 3, 4, 10, 0), at(2024, 3, 4, 11, 0));
  finished(at(2024, 3, 2, 10, 0), at(2024, 3, 2, 11, 0));  // Saturday: before the week
  EXPECT_EQ(run({"list", ":week"}), (Outcome{0,
                                             "2024/03/04 ( 17.00 )\n"
                                             "   2024/03/04 22:00:00 - **:**:**\n"
                                             "2024/03/05 ( 1.50 )\n"
                                             "   09:00 - 10:30\n"
                                             "2024/03/04 ( 17.00 )\n"
                                             "   2024/03/04 10:00:00 - 2024/03/04 11:00:00\n"
                                             "\n"}));
}

// Two spans of 44:30 make 1h29m, and 89 / 60 is shown as 1.48. The sum is rounded, not each entry:
// rounding both to 45 minutes first would give 1.50. Clock times are cut to the minute, so
// 10:44:30 reads 10:44.
TEST_F(ListTest, TotalsAreRoundedToTheStepThenShownWithTwoDecimals) {
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 9, 44, 30));
  finished(at(2024, 3, 5, 10, 0), at(2024, 3, 5, 10, 44, 30));
  EXPECT_EQ(run({"list"}), (Outcome{0,
                                    "2024/03/05 ( 1.48 )\n"
                                    "   10:00 - 10:44\n"
                                    "   09:00 - 09:44\n"
                                    "\n"}));
  // With a step of one hour the same 1h29m goes to 1h.
  EXPECT_EQ(run({"config", "roundto=1h"}).code, 0);
  // The setting stored by the run before applies to this one. The first 20 characters are exactly
  // the header and its line break, which keeps the entry lines out of the comparison.
  EXPECT_EQ(run({"list"}).out.substr(0, 20), "2024/03/05 ( 1.00 )\n");
}

TEST_F(ListTest, DayTotalsStopAtTheLargestDuration) {
  // Each span is longer than a duration can hold; their sum must not wrap.
  const platform::Zone cet = platform::Zone::Fixed(3600);
  // One entry would show that a single span is capped; the second shows that adding to a full
  // total stays at the cap.
  for (int h : {9, 10}) {
    finished(platform::Time::FromCalendar(1000, 1, 1, h, 0, 0, 0, cet),
             platform::Time::FromCalendar(2000, 1, 1, h, 0, 0, 0, cet));
  }
  // The cap is 2^63 nanoseconds, about 2562047h 47m 16s. Rounding to the minute drops the 16
  // seconds and 47 / 60 gives .78, where the unrounded value would read .79. The open range is
  // needed because both entries ended long before today.
  EXPECT_EQ(run({"list", "10000101-"}), (Outcome{0,
                                                 "1000/01/01 ( 2562047.78 )\n"
                                                 "   1000/01/01 10:00:00 - 2000/01/01 10:00:00\n"
                                                 "   1000/01/01 09:00:00 - 2000/01/01 09:00:00\n"
                                                 "\n"}));
}

TEST_F(ListTest, WeekStartsOnSundayAndASundayStartsItsOwnWeek) {
  finished(at(2024, 3, 9, 23, 0), at(2024, 3, 9, 23, 30));  // Saturday
  finished(at(2024, 3, 10, 9, 0), at(2024, 3, 10, 10, 0));  // Sunday
  setNow(2024, 3, 10, 12, 0);
  EXPECT_EQ(run({"list", ":week"}), (Outcome{0,
                                             "2024/03/10 ( 1.00 )\n"
                                             "   09:00 - 10:00\n"
                                             "\n"}));
  setNow(2024, 3, 13, 12, 0);  // the Wednesday after: both days are in
  EXPECT_EQ(run({"list", ":week"}), (Outcome{0,
                                             "2024/03/10 ( 1.00 )\n"
                                             "   2024/03/10 09:00:00 - 2024/03/10 10:00:00\n"
                                             "\n"}));
  // The March entries are still stored, but they end after the moved clock and the week stops at
  // now, so nothing is found.
  setNow(2024, 1, 2, 12, 0);  // a Tuesday whose Sunday lies in the year before
  EXPECT_EQ(run({"list", ":week"}),
            (Outcome{0, "No timers found in period 2023-12-31 00:00 - 2024-01-02 12:00\n"}));
}

// The month is checked on its first and its last day, so its start has to come from the calendar.
// Counting 30 days back from 01-31 12:00 would reach 01-01 12:00 and lose the entry of 00:30.
TEST_F(ListTest, MonthStartsAtMidnightOfTheFirst) {
  finished(at(2023, 12, 31, 23, 0), at(2023, 12, 31, 23, 30));
  finished(at(2024, 1, 1, 0, 30), at(2024, 1, 1, 1, 0));
  setNow(2024, 1, 1, 12, 0);
  EXPECT_EQ(run({"list", ":month"}), (Outcome{0,
                                              "2024/01/01 ( 0.50 )\n"
                                              "   00:30 - 01:00\n"
                                              "\n"}));
  setNow(2024, 1, 31, 12, 0);
  EXPECT_EQ(run({"list", ":month"}), (Outcome{0,
                                              "2024/01/01 ( 0.50 )\n"
                                              "   2024/01/01 00:30:00 - 2024/01/01 01:00:00\n"
                                              "\n"}));
}

// This period has its own end at 23:59 instead of now. The clock stands past it to tell the two
// apart: an entry ending at 23:59:30 would pass a bound at 23:59:50. Ending today is not enough
// either, the start must lie in the day too.
TEST_F(ListTest, DayRunsFromMidnightTo2359Exclusive) {
  setNow(2024, 3, 5, 23, 59, 50);
  running(at(2024, 3, 5, 12, 0));
  finished(at(2024, 3, 4, 23, 0), at(2024, 3, 5, 1, 0));        // started yesterday
  finished(at(2024, 3, 5, 22, 0), at(2024, 3, 5, 23, 59, 30));  // ends after 23:59
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0));
  // The running entry's 11:59:50 and the hour of 09:00 make 12:59:50,
  // rounded to 13:00.
  EXPECT_EQ(run({"list", ":day"}), (Outcome{0,
                                            "2024/03/05 ( 13.00 )\n"
                                            "   12:00 - **:**\n"
                                            "   09:00 - 10:00\n"
                                            "\n"}));
}

// The running entry is @0 and the finished ones count from @1, newest first, so the loop's last
// entry gets @1 and its first @11. From @10 on the number takes over a leading space, which keeps
// the times in one column. The total is 1 + 11 * 0.5 hours.
TEST_F(ListTest, IdsAreGlobalNumbersRightAlignedInThreeCharacters) {
  running(at(2024, 3, 5, 13, 0));
  for (int h = 1; h <= 11; ++h) finished(at(2024, 3, 5, h, 0), at(2024, 3, 5, h, 30));
  EXPECT_EQ(run({"list", ":ids"}), (Outcome{0,
                                            "2024/03/05 ( 6.50 )\n"
                                            "   @0 13:00 - **:**\n"
                                            "   @1 11:00 - 11:30\n"
                                            "   @2 10:00 - 10:30\n"
                                            "   @3 09:00 - 09:30\n"
                                            "   @4 08:00 - 08:30\n"
                                            "   @5 07:00 - 07:30\n"
                                            "   @6 06:00 - 06:30\n"
                                            "   @7 05:00 - 05:30\n"
                                            "   @8 04:00 - 04:30\n"
                                            "   @9 03:00 - 03:30\n"
                                            "  @10 02:00 - 02:30\n"
                                            "  @11 01:00 - 01:30\n"
                                            "\n"}));
}

// Archive numbers go on where the others stop: the running entry holds @0 and the 09:00 entry @1,
// neither of them shown, so the newest archived entry is @2. A number thus means the same entry in
// both listings.
TEST_F(ListTest, ArchiveIsListedOnRequestWithItsOwnNumbers) {
  running(at(2024, 3, 5, 13, 0));
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0));
  archived(at(2024, 3, 1, 9, 0), at(2024, 3, 1, 10, 0), {"work"});
  archived(at(2024, 2, 1, 9, 0), at(2024, 2, 1, 9, 15));
  archived(at(2023, 12, 31, 9, 0), at(2023, 12, 31, 10, 0));
  EXPECT_EQ(run({"list", "arch", ":ids"}),
            (Outcome{0,
                     "2024/03/01 ( 1.00 )\n"
                     "   @2 2024/03/01 09:00:00 - 2024/03/01 10:00:00 [ work ]\n"
                     "2024/02/01 ( 0.25 )\n"
                     "   @3 2024/02/01 09:00:00 - 2024/02/01 09:15:00\n"
                     "2023/12/31 ( 1.00 )\n"
                     "   @4 2023/12/31 09:00:00 - 2023/12/31 10:00:00\n"
                     "\n"}));
  // A period narrows the archive too: :year begins at 2024-01-01, which drops the December entry.
  EXPECT_EQ(run({"list", "archive", ":year"}),
            (Outcome{0,
                     "2024/03/01 ( 1.00 )\n"
                     "   2024/03/01 09:00:00 - 2024/03/01 10:00:00 [ work ]\n"
                     "2024/02/01 ( 0.25 )\n"
                     "   2024/02/01 09:00:00 - 2024/02/01 09:15:00\n"
                     "\n"}));
}

TEST_F(ListTest, DateWithDashesSelectsEverythingUpToNow) {
  // 2024-03-05 splits into 2024, 03 and 05; 03 is no time, so the argument
  // only switches the default filter off.
  running(at(2024, 3, 4, 22, 0));
  finished(at(2024, 3, 4, 10, 0), at(2024, 3, 4, 11, 0));
  finished(at(2023, 6, 1, 10, 0), at(2023, 6, 1, 10, 6));
  const std::string everything =
      "2024/03/04 ( 17.00 )\n"
      "   2024/03/04 22:00:00 - **:**:**\n"
      "   2024/03/04 10:00:00 - 2024/03/04 11:00:00\n"
      "2023/06/01 ( 0.10 )\n"
      "   2023/06/01 10:00:00 - 2023/06/01 10:06:00\n"
      "\n";
  EXPECT_EQ(run({"list", "2024-03-05"}), (Outcome{0, everything}));
  // A range with one unreadable side is not half applied: a lower bound of 9:00 would have dropped
  // the finished entries of yesterday and of 2023.
  EXPECT_EQ(run({"list", "9:00-xx"}), (Outcome{0, everything}));
}

// An entry is in when it starts after the lower bound and ends before the upper one. In 9:00-12:00
// the 08:00 entry starts too early and the 11:00 one ends on the bound, which leaves 12:30 and
// 09:30 with 1.5 hours each.
TEST_F(ListTest, RangesBoundBothEndsExclusively) {
  running(at(2024, 3, 5, 12, 30));  // a zero end lies before any bound
  finished(at(2024, 3, 5, 8, 0), at(2024, 3, 5, 9, 30));
  finished(at(2024, 3, 5, 9, 30), at(2024, 3, 5, 11, 0));
  finished(at(2024, 3, 5, 11, 0), at(2024, 3, 5, 12, 0));  // ends at the bound
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The running entry passes each upper bound here, even the midnight before its start in
  // 20240304-20240305. For 11:00- the entry that starts exactly at 11:00 is out. Of two ranges the
  // first is replaced, not joined.
  const Case cases[] = {
      {{"list", "9:00-12:00"},
       "2024/03/05 ( 3.00 )\n"
       "   12:30 - **:**\n"
       "   09:30 - 11:00\n"
       "\n"},
      {{"list", "11:00-"},  // to the current time
       "2024/03/05 ( 1.50 )\n"
       "   12:30 - **:**\n"
       "\n"},
      {{"list", "-9:30-ignored"},  // what ended before 09:30 today, and what runs
       "2024/03/05 ( 1.50 )\n"
       "   12:30 - **:**\n"
       "2024/03/04 ( 1.00 )\n"
       "   2024/03/04 09:00:00 - 2024/03/04 10:00:00\n"
       "\n"},
      {{"list", "20240304-20240305"},  // dates without dashes work
       "2024/03/05 ( 1.50 )\n"
       "   12:30 - **:**\n"
       "2024/03/04 ( 1.00 )\n"
       "   2024/03/04 09:00:00 - 2024/03/04 10:00:00\n"
       "\n"},
      {{"list", "8:00-9:00", "10:00-"},  // the later range wins
       "2024/03/05 ( 2.50 )\n"
       "   12:30 - **:**\n"
       "   11:00 - 12:00\n"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{0, c.out}));
  }
}

// An entry needs all the tags asked for and may carry more. For +work the 2 running hours and the
// hour of 09:00 make 3.00; the hour tagged home is missing from the header as well as from the
// lines.
TEST_F(ListTest, TagsNarrowEveryListingAndItsTotals) {
  running(at(2024, 3, 5, 12, 0), {"work"});
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"work", "call"});
  finished(at(2024, 3, 5, 10, 0), at(2024, 3, 5, 11, 0), {"home"});
  finished(at(2024, 1, 2, 10, 0), at(2024, 1, 2, 10, 30), {"work"});
  EXPECT_EQ(run({"list", "+work"}), (Outcome{0,
                                             "2024/03/05 ( 3.00 )\n"
                                             "   12:00 - **:** [ work ]\n"
                                             "   09:00 - 10:00 [ work call ]\n"
                                             "\n"}));
  EXPECT_EQ(run({"list", "+work", "+call"}), (Outcome{0,
                                                      "2024/03/05 ( 1.00 )\n"
                                                      "   09:00 - 10:00 [ work call ]\n"
                                                      "\n"}));
  EXPECT_EQ(run({"list", ":year", "+work"}),
            (Outcome{0,
                     "2024/03/05 ( 3.00 )\n"
                     "   12:00 - **:** [ work ]\n"
                     "   09:00 - 10:00 [ work call ]\n"
                     "2024/01/02 ( 0.50 )\n"
                     "   2024/01/02 10:00:00 - 2024/01/02 10:30:00 [ work ]\n"
                     "\n"}));
  EXPECT_EQ(run({"list", "+golf"}), (Outcome{0, "No timers found for today\n"}));
}

// Both bounds share the longer pattern. In :week the bound 03/05 14:00 is today and could stand as
// 14:00, but 03/03 needs its date, so both get one. Finding nothing is no error: the exit code
// stays 0.
TEST_F(ListTest, NoEntriesNameThePeriodInTheLongerPattern) {
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0));  // none of these periods hold it
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Two cases need +x because :week and :year reach back to 03-04, and a tag the entry lacks is
  // what empties them. In the last case the lone time, the unknown keyword and the plain word
  // leave the range before them in force.
  const Case cases[] = {
      {{"list"}, "No timers found for today\n"},
      {{"list", "+x"}, "No timers found for today\n"},
      {{"list", ":day"}, "No timers found in period 00:00 - 23:59\n"},
      {{"list", ":week", "+x"}, "No timers found in period 03/03 00:00 - 03/05 14:00\n"},
      {{"list", ":year", "+x"}, "No timers found in period 2024-01-01 00:00 - 2024-12-31 23:59\n"},
      {{"list", "arch"}, "No timers found in period 0001-01-01 00:00 - 2024-03-05 14:00\n"},
      {{"list", "12:00-13:00", "9:00", ":nonsense", "other"},
       "No timers found in period 12:00 - 13:00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{0, c.out}));
  }
}

}  // namespace
}  // namespace kavo::testing
