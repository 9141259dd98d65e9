/*
 * Checks the arithmetic behind Time in both directions: from an instant to its calendar fields,
 * and from fields, durations and date steps back to an instant. Tests mostly walk tables of worked
 * cases, where the expected values are written out by hand. The last test has no such table; it
 * uses FromCalendar as the yardstick for FromFieldsInRange, so it proves agreement and relies on
 * the earlier tests for correctness. Expectations about Zone::Local() hold only while the local
 * zone follows the POSIX rule strings declared first.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/testing/pin_zone.h"

namespace kavo::platform {
namespace {

// POSIX rules need no zone files, so these work on any machine.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// In POSIX rules the hours count west of UTC, so EST5 is offset -18000. Summer time runs from the
// second Sunday of March to the first Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

using testing::PinZone;

// The tables fill this by position, so reordering the fields would silently change what each
// number means. Weekday counts from 0 for Sunday, yearday from 1.
struct CivilCase {
  int64_t unix;
  int64_t year;
  int month, day, hour, minute, second, weekday, yearday;
};

// Each case is checked both ways, so an error in one direction can't be hidden by a matching error
// in the other. The case -1 needs division that rounds down: one second before the epoch is
// 23:59:59 on the previous day.
TEST(TimeTest, CivilFieldsInUtc) {
  const CivilCase cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4, 1},
      {-1, 1969, 12, 31, 23, 59, 59, 3, 365},
      {951782400, 2000, 2, 29, 0, 0, 0, 2, 60},  // leap day of a 400-year
      {1709629623, 2024, 3, 5, 9, 7, 3, 2, 65},
      {Time::kZeroUnix, 1, 1, 1, 0, 0, 0, 1, 1},  // a Monday
      {-62167219200, 0, 1, 1, 0, 0, 0, 6, 1},     // year 0 exists
      {-62162121600, 0, 2, 29, 0, 0, 0, 2, 60},   // and is a leap year
      {253402300799, 9999, 12, 31, 23, 59, 59, 5, 365},
      {4102444800, 2100, 1, 1, 0, 0, 0, 5, 1},
  };
  for (const CivilCase& c : cases) {
    // The EXPECT checks below carry on after a failure; the trace tells which instant each message
    // belongs to.
    SCOPED_TRACE(c.unix);
    const CivilTime got = Time::FromUnix(c.unix).civil();
    EXPECT_EQ(got.year, c.year);
    EXPECT_EQ(got.month, c.month);
    EXPECT_EQ(got.day, c.day);
    EXPECT_EQ(got.hour, c.hour);
    EXPECT_EQ(got.minute, c.minute);
    EXPECT_EQ(got.second, c.second);
    EXPECT_EQ(got.weekday, c.weekday);
    EXPECT_EQ(got.yearday, c.yearday);
    // And back again from the fields.
    EXPECT_EQ(Time::FromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second).unixSeconds(),
              c.unix);
  }
}

TEST(TimeTest, ZeroPointInTime) {
  Time t;
  EXPECT_TRUE(t.isZero());
  EXPECT_TRUE(t.zone().isUTC());
  EXPECT_TRUE(Time::FromCalendar(1, 1, 1).isZero());
  EXPECT_TRUE(Time::Zero().in(Zone::Fixed(3600)).isZero());  // the zone does not matter
  // One nanosecond past the zero instant is no longer zero, because isZero looks at the
  // nanoseconds as well as the seconds.
  EXPECT_FALSE(Time::FromUnix(Time::kZeroUnix, 1).isZero());
  EXPECT_FALSE(Time::FromUnix(0).isZero());
  EXPECT_TRUE(Time().before(Time::FromUnix(0)));
}

TEST(TimeTest, CalendarFieldsAreNormalised) {
  struct Case {
    int64_t y, mo, d, h, mi, s;
    const char* want;  // y-m-d h:m:s in UTC
  } cases[] = {
      {2024, 13, 1, 0, 0, 0, "2025-1-1 0:0:0"},   {2024, 3, 0, 0, 0, 0, "2024-2-29 0:0:0"},
      {2023, 3, 0, 0, 0, 0, "2023-2-28 0:0:0"},   {2024, 0, 1, 0, 0, 0, "2023-12-1 0:0:0"},
      {2024, -11, 1, 0, 0, 0, "2023-1-1 0:0:0"},  {2024, 1, 32, 0, 0, 0, "2024-2-1 0:0:0"},
      {2024, 1, 1, 24, 0, 0, "2024-1-2 0:0:0"},   {2024, 1, 1, -1, 0, 0, "2023-12-31 23:0:0"},
      {2024, 1, 1, 0, 90, 61, "2024-1-1 1:31:1"}, {2024, 2, 1, 0, 0, -1, "2024-1-31 23:59:59"},
      {0, 1, 0, 0, 0, 0, "-1-12-31 0:0:0"},
  };
  for (const Case& c : cases) {
    // Small units carry into larger ones: 0:90:61 is 1:30:00 plus 1:01, giving 1:31:01. Month 0 is
    // December of the year before, so month -11 of 2024 is January 2023.
    const CivilTime t = Time::FromCalendar(c.y, c.mo, c.d, c.h, c.mi, c.s).civil();
    // The numbers are joined without leading zeros, which is why the expected texts read
    // "2025-1-1" and not "2025-01-01".
    const std::string got = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
                            std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
                            std::to_string(t.minute) + ":" + std::to_string(t.second);
    EXPECT_EQ(got, c.want);
  }
  // Nanoseconds carry into the seconds both ways.
  const Time n = Time::FromCalendar(2024, 1, 1, 0, 0, 0, -1);
  // One nanosecond before midnight borrows a whole second, so the reading is 23:59:59 on 31
  // December 2023 with 999999999 nanoseconds.
  EXPECT_EQ(n.second(), 59);
  EXPECT_EQ(n.nanosecond(), 999'999'999);
}

TEST(TimeTest, AddDateNormalisesTheDate) {
  // Each row holds the start date, the years, months and days to add, and then the wanted date.
  struct Case {
    int64_t y, m, d;  // start date, 10:30 UTC
    int64_t ay, am, ad;
    int64_t wy;
    int wm, wd;
  } cases[] = {
      {2023, 1, 31, 0, 1, 0, 2023, 3, 3},  // 31 February is 3 March
      {2024, 1, 31, 0, 1, 0, 2024, 3, 2},  // or 2 March in a leap year
      {2024, 2, 29, 1, 0, 0, 2025, 3, 1},  {2024, 3, 5, 0, 0, -5, 2024, 2, 29},
      {2024, 12, 31, 0, 0, 1, 2025, 1, 1}, {2024, 3, 31, 0, -1, 0, 2024, 3, 2},
      {0, 1, 1, 2024, 2, 4, 2024, 3, 5},  // how a date-less reading becomes today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // The clock starts at 10:30 rather than midnight, so that addDate losing the time of day would
    // show.
    const Time t = Time::FromCalendar(c.y, c.m, c.d, 10, 30).addDate(c.ay, c.am, c.ad);
    const CivilTime got = t.civil();
    EXPECT_EQ(got.year, c.wy);
    EXPECT_EQ(got.month, c.wm);
    EXPECT_EQ(got.day, c.wd);
    EXPECT_EQ(got.hour, 10);
    EXPECT_EQ(got.minute, 30);
  }
}

TEST(TimeTest, FixedZoneShiftsTheReadingNotTheInstant) {
  const Time utc = Time::FromCalendar(2024, 3, 5, 23, 30);
  const Time east = utc.in(Zone::Fixed(5 * 3600 + 1800, "IST"));
  EXPECT_EQ(east, utc);
  // 23:30 UTC plus 5:30 is 05:00 on the next day, so the shift has to move the date too.
  EXPECT_EQ(east.day(), 6);
  EXPECT_EQ(east.hour(), 5);
  EXPECT_EQ(east.minute(), 0);
  EXPECT_EQ(east.zoneInfo().abbreviation, "IST");
  const Time west = Time::FromCalendar(2024, 3, 5, 9, 0, 0, 0, Zone::Fixed(-7 * 3600));
  EXPECT_EQ(west.utc().hour(), 16);
  EXPECT_EQ(west.offset(), -7 * 3600);
  EXPECT_EQ(west.zoneInfo().abbreviation, "");
}

TEST(TimeTest, LocalZoneFollowsDaylightSaving) {
  PinZone(kBerlin);
  const Time winter = Time::FromCalendar(2024, 1, 15, 12, 0, 0, 0, Zone::Local());
  EXPECT_EQ(winter.offset(), 3600);
  EXPECT_EQ(winter.zoneInfo().abbreviation, "CET");
  EXPECT_EQ(winter.utc().hour(), 11);
  const Time summer = Time::FromCalendar(2024, 7, 15, 12, 0, 0, 0, Zone::Local());
  EXPECT_EQ(summer.offset(), 7200);
  EXPECT_EQ(summer.zoneInfo().abbreviation, "CEST");
  EXPECT_EQ(summer.utc().hour(), 10);

  // Around the spring change (31 March 2024, 02:00 -> 03:00) readings on
  // both sides resolve to the right instants.
  const Time before = Time::FromCalendar(2024, 3, 31, 1, 59, 0, 0, Zone::Local());
  const Time after = Time::FromCalendar(2024, 3, 31, 3, 0, 0, 0, Zone::Local());
  // 01:59 is still at +1 (00:59 UTC) and 03:00 already at +2 (01:00 UTC), so one minute lies
  // between them, not 61.
  EXPECT_EQ(after.sub(before), kMinute);
  // A skipped reading moves forward past the gap.
  const Time gap = Time::FromCalendar(2024, 3, 31, 2, 30, 0, 0, Zone::Local());
  // 02:30 taken at the winter offset is 01:30 UTC, which by then reads 03:30 in summer time.
  EXPECT_EQ(gap.hour(), 3);
  EXPECT_EQ(gap.minute(), 30);
  // An ambiguous reading (27 October, 02:30 happens twice) gives one of them.
  const Time twice = Time::FromCalendar(2024, 10, 27, 2, 30, 0, 0, Zone::Local());
  // Both 00:30 and 01:30 UTC read 02:30 that night. Only the reading is checked, so either choice
  // passes.
  EXPECT_EQ(twice.hour(), 2);
  EXPECT_EQ(twice.minute(), 30);

  // Adding a day across the change keeps the wall clock, not 24 hours.
  const Time sat = Time::FromCalendar(2024, 3, 30, 9, 0, 0, 0, Zone::Local());
  const Time sun = sat.addDate(0, 0, 1);
  EXPECT_EQ(sun.hour(), 9);
  // 09:00 at +1 is 08:00 UTC and 09:00 at +2 is 07:00 UTC the next day, hence 23 hours.
  EXPECT_EQ(sun.sub(sat), kHour * 23);
}

TEST(TimeTest, LocalZoneWestOfUtc) {
  PinZone(kNewYork);
  const Time t = Time::FromUnix(1709629623, 0, Zone::Local());  // 2024-03-05T09:07:03Z
  // 5 March 2024 comes before the second Sunday, 10 March, so winter time still applies: 09:07 UTC
  // less five hours.
  EXPECT_EQ(t.hour(), 4);
  EXPECT_EQ(t.offset(), -5 * 3600);
  EXPECT_EQ(t.zoneInfo().abbreviation, "EST");
}

TEST(TimeTest, ExtremeInstantsNeverCrash) {
  PinZone(kBerlin);
  for (int64_t s : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                    int64_t{-62135596800}, int64_t{1} << 60}) {
    const Time t = Time::FromUnix(s, 0, Zone::Local());
    const CivilTime c = t.civil();  // must not crash or overflow
    // Only the month's range is checked here, not an exact date.
    EXPECT_GE(c.month, 1);
    EXPECT_LE(c.month, 12);
    (void)t.addDate(1, 1, 1);
    (void)t.add(Duration::Max());
    (void)t.add(Duration::Min());
  }
  // A year this large lies far beyond the seconds an int64 can hold, so the result must stop at
  // the maximum instead of wrapping round.
  EXPECT_EQ(Time::FromCalendar(std::numeric_limits<int64_t>::max(), 12, 31).unixSeconds(),
            std::numeric_limits<int64_t>::max());
}

TEST(TimeTest, AddAndSubSaturate) {
  const Time t = Time::FromUnix(100, 500);
  // 500 + 999999600 nanoseconds make 1000000100: one second carries, 100 remain, and the seconds
  // become 100 + 2 + 1 = 103.
  EXPECT_EQ(t.add(kSecond * 2 + kNanosecond * 999'999'600).nanosecond(), 100);
  EXPECT_EQ(t.add(kSecond * 2 + kNanosecond * 999'999'600).unixSeconds(), 103);
  // 500 - 501 is -1 nanosecond, which borrows a second: 99 seconds and 999999999 nanoseconds.
  EXPECT_EQ(t.add(-kNanosecond * 501).unixSeconds(), 99);
  EXPECT_EQ(t.add(-kNanosecond * 501).nanosecond(), 999'999'999);
  EXPECT_EQ(Time::FromUnix(10).sub(Time::FromUnix(7, 250'000'000)), Duration(2'750'000'000));
  // The zero time is more than 292 years from now: saturates.
  EXPECT_EQ(Time::FromUnix(0).sub(Time()), Duration::Max());
  EXPECT_EQ(Time().sub(Time::FromUnix(0)), Duration::Min());
  const Time far = Time::FromUnix(std::numeric_limits<int64_t>::max());
  // The instant is already at the last second, so adding an hour must leave it there.
  EXPECT_EQ(far.add(kHour).unixSeconds(), std::numeric_limits<int64_t>::max());
}

// Spans near the largest Duration, on both sides of where sub changes from
// 64-bit to wide arithmetic, and between the extremes of time.
TEST(TimeTest, SubIsExactUpToTheLargestDuration) {
  // As nanoseconds this is 9223372036 seconds and 854775807 nanoseconds, the one row that reaches
  // Duration::Max() exactly; a span of 9223372037 seconds has to saturate. The smallest int64 is
  // written -kMax - 1, since negating it from a positive value would overflow.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    Time a, b;
    Duration want;
  } cases[] = {
      {Time::FromUnix(8'999'999'999, 999'999'999), Time::FromUnix(0),
       Duration(8'999'999'999'999'999'999)},
      {Time::FromUnix(0), Time::FromUnix(8'999'999'999, 999'999'999),
       Duration(-8'999'999'999'999'999'999)},
      {Time::FromUnix(9'000'000'000, 5), Time::FromUnix(0), Duration(9'000'000'000'000'000'005)},
      {Time::FromUnix(9'223'372'036, 854'775'807), Time::FromUnix(0), Duration::Max()},
      {Time::FromUnix(9'223'372'037), Time::FromUnix(0), Duration::Max()},
      {Time::FromUnix(-9'223'372'037), Time::FromUnix(0), Duration::Min()},
      {Time::FromUnix(kMax), Time::FromUnix(-kMax - 1), Duration::Max()},
      {Time::FromUnix(-kMax - 1), Time::FromUnix(kMax), Duration::Min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.unixSeconds());
    EXPECT_EQ(c.a.sub(c.b), c.want);
  }
}

TEST(TimeTest, ComparisonIsByInstant) {
  const Time a = Time::FromCalendar(2024, 3, 5, 9, 0, 0, 0, Zone::Fixed(3600));
  const Time b = Time::FromCalendar(2024, 3, 5, 8, 0);
  EXPECT_TRUE(a.equal(b));
  EXPECT_EQ(a, b);
  // Equal times may still differ in zone, so equality of Time says nothing about how the two read.
  EXPECT_FALSE(a.zone() == b.zone());
  const Time c = b.add(kNanosecond);
  EXPECT_TRUE(b.before(c));
  EXPECT_TRUE(c.after(b));
  EXPECT_LT(b, c);
  EXPECT_GE(c, a);
}

TEST(TimeTest, MonthLengths) {
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(0, 2), 29);
  // The remainder of -4 by 4 is 0 in C++, so the leap rule also works for negative years.
  EXPECT_EQ(DaysInMonth(-4, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 4), 30);
  EXPECT_EQ(DaysInMonth(2024, 12), 31);
  // Month 13 must give 0 before the table of twelve lengths is indexed.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

// The stored timestamps' arithmetic agrees with the general calendar on
// the first, a middle and the last day of every month of every year it
// takes, at the zone offsets' extremes and at none.
TEST(TimeTest, FieldsInRangeAgreeWithTheCalendar) {
  // The outer values are 23:59 either way, the widest whole-minute offsets that keep
  // FromFieldsInRange's condition of less than a day.
  const int offsets[] = {-(23 * 3600 + 59 * 60), 0, 5 * 3600 + 1800, 23 * 3600 + 59 * 60};
  for (int year = 0; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int last = DaysInMonth(year, month);
      for (int day : {1, 15, last}) {
        for (int offset : offsets) {
          // At 23:59:58 the western offsets push the UTC instant into the next day, and for 31
          // December 9999 into year 10000.
          const Time fast = Time::FromFieldsInRange(year, month, day, 23, 59, 58, offset);
          const Time general = Time::FromCalendar(year, month, day, 23, 59, 58, 0,
                                                  offset == 0 ? Zone::UTC() : Zone::Fixed(offset));
          // Seconds are compared because the two results are shown in different zones. FAIL leaves
          // the test at the first mismatch, so a wrong formula gives one message instead of up to
          // 1440000.
          if (fast.unixSeconds() != general.unixSeconds()) {
            FAIL() << year << "-" << month << "-" << day << " at offset " << offset;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kavo::platform
