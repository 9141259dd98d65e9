/*
 * Checks the calendar difference and the texts built from it, character by character, blanks
 * included. Most tests share a fixture that pins Berlin time and sets the App's clock to 5 March
 * 2024, 14:00, which decides what counts as today and how long a running entry has lasted. The
 * expected strings depend on both settings. The last test compares against the two detail
 * renderers themselves, so it relies on DetailForms for their exact text.
 */
#include "cmd/render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "platform/timestamp.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using testing::Local;
using testing::TestApp;
using timeentries::TagCollection;
using timeentries::TimeEntry;

// An `end` of Time::Zero() makes the entry a running one.
TimeEntry Entry(Time start, Time end, std::vector<std::string> tags = {}) {
  return TimeEntry("u", start, end, std::make_shared<TagCollection>(std::move(tags)));
}

// The order of the members matters: `zone` is initialised first, so Local already works in Berlin
// time when it sets the clock of `t`.
class RenderBerlin : public ::testing::Test {
 protected:
  testing::ZonePin zone{"Europe/Berlin"};
  TestApp t{Local(2024, 3, 5, 14, 0)};
};

// From 29 February to 28 March the raw fields are 1 month and -1 day; February 2024 lends its 29
// days, which leaves 28 days and no month.
TEST_F(RenderBerlin, DiffBorrowsFieldByField) {
  struct {
    Time a, b;
    CalendarDiff want;
  } cases[] = {
      // The borrowed month is the start's: January has 31 days.
      {Local(2024, 1, 31), Local(2024, 3, 1), {0, 1, 1, 0, 0, 0}},
      {Local(2024, 2, 29), Local(2024, 3, 28), {0, 0, 28, 0, 0, 0}},
      {Local(2023, 1, 31, 10), Local(2023, 3, 1, 9), {0, 1, 0, 23, 0, 0}},
      {Local(2024, 3, 4, 22, 30), Local(2024, 3, 5, 1, 15), {0, 0, 0, 2, 45, 0}},
      {Local(2023, 12, 31, 23, 59, 59), Local(2024, 1, 1), {0, 0, 0, 0, 0, 1}},
      // Calendar fields, not elapsed time: this day has 23 hours.
      {Local(2024, 3, 30, 12), Local(2024, 3, 31, 12), {0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::FormatTimestamp(c.a) + " to " + platform::FormatTimestamp(c.b));
    EXPECT_EQ(diff(c.a, c.b), c.want);
    EXPECT_EQ(diff(c.b, c.a), c.want) << "the order must not matter";
  }
}

TEST_F(RenderBerlin, DiffReadsBothInTheFirstPointsZone) {
  // 23:00 UTC and 01:00 Berlin the next day are one hour apart; read in
  // UTC that is 23:00 to 00:00, not 23:00 to 01:00.
  Time a = Time::FromCalendar(2024, 3, 4, 23, 0);
  Time b = Local(2024, 3, 5, 1, 0);
  // In UTC, `b` is midnight on 5 March, so the raw fields are 1 day and -23 hours; borrowing that
  // day gives 1 hour.
  EXPECT_EQ(diff(a, b), (CalendarDiff{0, 0, 0, 1, 0, 0}));
}

// The end on 5 April lies in summer time and still shows 0 hours, because fields are compared and
// not elapsed time. The rows with 1, 100 and 10000 years show the four-character year column being
// padded, then outgrown.
TEST_F(RenderBerlin, DiffToStringStartsAtTheLargestUnit) {
  Time base = Local(2024, 3, 5, 10, 0, 0);
  struct {
    Time end;
    const char* want;
  } cases[] = {
      {base, ""},
      {Local(2024, 3, 5, 10, 0, 5), " 5s"},
      {Local(2024, 3, 5, 10, 0, 59), "59s"},
      {Local(2024, 3, 5, 10, 1, 0), " 1m  0s"},
      {Local(2024, 3, 5, 11, 30, 0), " 1h 30m  0s"},
      {Local(2024, 3, 7, 13, 4, 5), " 2d  3h  4m  5s"},
      {Local(2024, 4, 5, 10, 0, 0), " 1m  0d  0h  0m  0s"},
      {Local(2025, 3, 5, 10, 0, 0), "   1y  0m  0d  0h  0m  0s"},
      {Local(2124, 3, 5, 10, 0, 0), " 100y  0m  0d  0h  0m  0s"},
      {Local(12024, 3, 5, 10, 0, 0), "10000y  0m  0d  0h  0m  0s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::FormatTimestamp(c.end));
    EXPECT_EQ(diffToString(base, c.end), c.want);
  }
}

// The clock stands at 14:00:00, so 13:58:30 starts from 1 hour, -58 minutes and -30 seconds, and
// borrowing turns that into 1 minute 30 seconds.
TEST_F(RenderBerlin, SinceToStringCountsToTheClock) {
  EXPECT_EQ(sinceToString(t.app, Local(2024, 3, 5, 13, 58, 30)), " 1m 30s");
  EXPECT_EQ(sinceToString(t.app, Local(2024, 3, 5, 14, 0)), "");
}

TEST(PadLeft, PadsShortTextsOnly) {
  EXPECT_EQ(padLeft("", 11), std::string(11, ' '));
  EXPECT_EQ(padLeft("ab", 5), "   ab");
  EXPECT_EQ(padLeft("exactly", 7), "exactly");
  EXPECT_EQ(padLeft(" 2d  3h  4m  5s", 11), " 2d  3h  4m  5s");
  EXPECT_EQ(padLeft("x", -3), "x");
}

// Start and end choose their format separately, so an entry from yesterday 22:00 to today 01:30
// mixes a full date with a bare clock time. The last row has one empty tag, which still prints
// brackets, unlike an entry without tags.
TEST_F(RenderBerlin, TimerToStringByDayAndState) {
  Time zero = Time::Zero();
  struct {
    TimeEntry e;
    const char* want;
  } cases[] = {
      {Entry(Local(2024, 3, 5, 9), Local(2024, 3, 5, 10, 30), {"work", "meeting"}),
       "09:00 - 10:30 [ work meeting ]"},
      {Entry(Local(2024, 3, 5, 9), zero), "09:00 - **:**"},
      {Entry(Local(2024, 3, 4, 22), Local(2024, 3, 5, 1, 30)), "2024/03/04 22:00:00 - 01:30"},
      {Entry(Local(2024, 3, 4, 22), zero), "2024/03/04 22:00:00 - **:**:**"},
      {Entry(Local(2024, 3, 1, 9), Local(2024, 3, 1, 10)),
       "2024/03/01 09:00:00 - 2024/03/01 10:00:00"},
      {Entry(Local(2024, 3, 5, 9), Local(2024, 3, 5, 10), {"x"}), "09:00 - 10:00 [ x ]"},
      // A start in the future counts as today.
      {Entry(Local(2024, 3, 9, 9), zero, {""}), "09:00 - **:** [  ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.String());
    EXPECT_EQ(TimerToString(t.app, c.e), c.want);
  }
}

TEST_F(RenderBerlin, DetailForms) {
  TimeEntry tagged = Entry(Local(2024, 3, 5, 9), Local(2024, 3, 5, 10, 30), {"work", "meeting"});
  // The two blanks before "[" come from two places: one closes the bracketed difference, the other
  // opens the tag list.
  EXPECT_EQ(TimerDetailToString(t.app, tagged), "09:00 - 10:30 ( 1h 30m  0s)  [ work, meeting ] ");
  // The difference is 11 characters long, so 14 blanks bring it to 25.
  EXPECT_EQ(TimerDetailToLongString(t.app, tagged),
            "Mar  5 09:00:00 (" + std::string(14, ' ') + " 1h 30m  0s)  [ work, meeting ] ");

  TimeEntry plain = Entry(Local(2024, 3, 5, 9), Local(2024, 3, 5, 10, 30));
  EXPECT_EQ(TimerDetailToString(t.app, plain), "09:00 - 10:30 ( 1h 30m  0s) ");

  // Moving the clock affects the running entries below; the finished ones above are measured to
  // their own end.
  t.clock.set(Local(2024, 3, 5, 9, 0, 5));
  TimeEntry running = Entry(Local(2024, 3, 5, 9), Time::Zero());
  // The difference is " 5s", three characters, so 8 blanks of padding and its own leading blank
  // make 9.
  EXPECT_EQ(TimerDetailToString(t.app, running), "09:00 - **:** (" + std::string(9, ' ') + "5s) ");
  EXPECT_EQ(TimerDetailToLongString(t.app, running),
            "Mar  5 09:00:00 (" + std::string(23, ' ') + "5s) ");
  // Started at the very moment the clock shows, so the difference is empty and the column is 11
  // blanks.
  TimeEntry same = Entry(Local(2024, 3, 5, 9, 0, 5), Time::Zero());
  EXPECT_EQ(TimerDetailToString(t.app, same), "09:00 - **:** (" + std::string(11, ' ') + ") ");
}

// The running rows are measured at 14:00: a start at 10:00 gives 4h, below 14h, while 13:00 the
// day before gives 25h and so the long form.
TEST_F(RenderBerlin, InferPicksTheFormByTheReferenceHour) {
  struct {
    TimeEntry e;
    bool short_form;
  } cases[] = {
      {Entry(Local(2024, 3, 5, 9, 20), Local(2024, 3, 5, 14, 20)), true},  // 5h < 14h
      {Entry(Local(2024, 3, 4, 23), Local(2024, 3, 5, 9)), false},         // 10h >= 9h
      {Entry(Local(2024, 3, 5, 0, 20), Local(2024, 3, 5, 0, 30)), false},  // hour 0
      {Entry(Local(2024, 3, 5, 5), Local(2024, 3, 5, 9)), true},           // 4h < 9h
      {Entry(Local(2024, 3, 5, 0), Local(2024, 3, 5, 9)), false},          // 9h == 9h
      {Entry(Local(2024, 3, 5, 10), Time::Zero()), true},                  // now 14:00
      {Entry(Local(2024, 3, 4, 13), Time::Zero()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.String());
    // The long form begins with a month name and the short one with a clock time, so a wrong
    // choice cannot pass as the right text.
    std::string want =
        c.short_form ? TimerDetailToString(t.app, c.e) : TimerDetailToLongString(t.app, c.e);
    EXPECT_EQ(InferTimerDetailString(t.app, c.e), want);
  }
}

}  // namespace
}  // namespace kavo::cmd
