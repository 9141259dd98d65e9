/*
 * Checks that typed times become the expected instants, that ranges split at the first two dashes,
 * and that display patterns follow the date, all against a fixed clock in a pinned zone. Tables of
 * input and expected timestamp text go through ExpectReadings or a local loop; the text carries
 * the offset, so a wrong offset shows as well as a wrong clock reading. The zone has to be pinned
 * before Local() builds a time, because the clock and the expected values are both local. Dates
 * and offsets in the tables hold only for the moment the test has set on its clock.
 */
#include "cmd/fuzzy_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "platform/timestamp.h"

namespace kavo::cmd {
namespace {

using testing::Local;
using testing::PinZone;
using testing::TestApp;

struct Case {
  const char* input;
  const char* want;  // timestamp text, or nullptr when the input must fail
};

// The ASSERT macros return from this helper only: after a failed one the remaining cases of the
// table are skipped, but the calling test goes on.
void ExpectReadings(const App& app, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input \"") + c.input + "\"");
    platform::Result<platform::Time> got = parseFuzzyTime(app, c.input);
    if (c.want == nullptr) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.err.message(), std::string("Unable to parse time: ") + c.input);
      EXPECT_TRUE(got.value.isZero());
    } else {
      ASSERT_TRUE(got.ok()) << got.err.message();
      EXPECT_EQ(platform::FormatTimestamp(got.value), c.want);
    }
  }
}

class FuzzyTimeBerlin : public ::testing::Test {
 protected:
  // Stands before `t` because members are built in declaration order, and Local() in the
  // initializer of `t` must already see Berlin.
  testing::ZonePin zone{"Europe/Berlin"};
  TestApp t{Local(2024, 3, 5, 14, 0)};
};

// With PM, hours below 12 gain 12, so 9:15PM is 21:15 and 0:30PM is 12:30; 12 itself stays 12 with
// PM and becomes 0 with AM.
TEST_F(FuzzyTimeBerlin, TimesOfDayAreToday) {
  ExpectReadings(t.app, {
                            {"9:30", "2024-03-05T09:30:00+01:00"},
                            {"0930", "2024-03-05T09:30:00+01:00"},
                            {"9:15PM", "2024-03-05T21:15:00+01:00"},
                            {"12:15AM", "2024-03-05T00:15:00+01:00"},
                            {"0:30PM", "2024-03-05T12:30:00+01:00"},
                            {"12:00PM", "2024-03-05T12:00:00+01:00"},
                            // hhmm comes first, so a year alone is a time.
                            {"2024", "2024-03-05T20:24:00+01:00"},
                        });
}

// Two kinds of failure meet here: text that no pattern consumes whole, such as a stray blank or
// lower-case "pm", and values out of range, such as hour 24, hour 13 with PM, or 29 February in
// 2023, which is not a leap year.
TEST_F(FuzzyTimeBerlin, TextsNoFormatReadsFail) {
  ExpectReadings(t.app, {
                            {"13:00PM", nullptr},
                            {"930", nullptr},  // hh takes 93
                            {"9", nullptr},
                            {"24:00", nullptr},
                            {"9:30:15", nullptr},  // seconds but no date
                            {" 9:30", nullptr},
                            {"9:30 ", nullptr},
                            {"", nullptr},
                            {"9:15pm", nullptr},
                            {"2024-02-30", nullptr},
                            {"2023-02-29", nullptr},
                            {"yesterday", nullptr},
                        });
}

// The two-digit years 70 and 68 lie on either side of the century switch and give 1970 and 2068.
// The fraction .750 disappears because atOffset builds the instant from whole seconds.
TEST_F(FuzzyTimeBerlin, DatesAreReadAsTyped) {
  ExpectReadings(t.app, {
                            {"03/05/24 10:00", "2024-03-05T10:00:00+01:00"},
                            {"01/02/70 10:00", "1970-01-02T10:00:00+01:00"},
                            {"01/02/68 10:00", "2068-01-02T10:00:00+01:00"},
                            {"05 mar 24 09:07:03", "2024-03-05T09:07:03+01:00"},
                            {"05 Mar 24 09:07:03", "2024-03-05T09:07:03+01:00"},
                            {"2024-02-29", "2024-02-29T00:00:00+01:00"},
                            {"2024-03-05T09:07:03.750", "2024-03-05T09:07:03+01:00"},
                            {"20240305 0907", "2024-03-05T09:07:00+01:00"},
                            {"20240305T090703", "2024-03-05T09:07:03+01:00"},
                            {"03/05/2024 09:07:03", "2024-03-05T09:07:03+01:00"},
                        });
}

// Only the date and clock fields of the reading are used, so the instant may differ from the one
// typed: 09:00 at +05:00 is 04:00 UTC, but the result, 09:00 at +01:00, is 08:00 UTC.
TEST_F(FuzzyTimeBerlin, TypedZonesAreSetAside) {
  ExpectReadings(t.app, {
                            {"2024-03-05T09:00:00Z", "2024-03-05T09:00:00+01:00"},
                            {"2024-03-05T09:00:00+05:00", "2024-03-05T09:00:00+01:00"},
                            {"05 Mar 24 09:07 PST", "2024-03-05T09:07:00+01:00"},
                            {"05 Mar 24 09:07 GMT+3", "2024-03-05T09:07:00+01:00"},
                        });
}

// Year 0 alone does not make a reading dateless; month and day must both be 1 too. "Mar  5"
// therefore stays in year 0, which passes the range check of 0 to 9999.
TEST_F(FuzzyTimeBerlin, OnlyFirstOfJanuaryOfYearZeroIsCompleted) {
  ExpectReadings(t.app, {
                            {"Mar  5 10:00:00", "0000-03-05T10:00:00+01:00"},
                            {"Jan  1 10:00:00", "2024-03-05T10:00:00+01:00"},
                            {"0000-01-01", "2024-03-05T00:00:00+01:00"},
                            {"0000-01-02", "0000-01-02T00:00:00+01:00"},
                        });
}

TEST_F(FuzzyTimeBerlin, ResultReadsLikeAStoredTimestamp) {
  platform::Result<platform::Time> got = parseFuzzyTime(t.app, "2024-03-05 09:30");
  ASSERT_TRUE(got.ok());
  // Berlin has +01:00 on the typed date, the same as the offset at the moment of parsing, so
  // atOffset picks the local zone and not a fixed one.
  EXPECT_TRUE(got.value.zone().isLocal());
  EXPECT_EQ(got.value, Local(2024, 3, 5, 9, 30));
  // Without a date: read on 1 January of year 0, when Berlin kept local
  // mean time, so the zone is the fixed offset; the instant is the same.
  got = parseFuzzyTime(t.app, "9:30");
  ASSERT_TRUE(got.ok());
  // Berlin's local mean time was 53 minutes 28 seconds east of UTC, 3208 seconds against the 3600
  // of the clock's offset, so the year-zero check finds no match and the fixed zone is carried
  // over to today.
  EXPECT_TRUE(got.value.zone().isFixed());
  EXPECT_EQ(got.value, Local(2024, 3, 5, 9, 30));
}

TEST_F(FuzzyTimeBerlin, TodayIsTheLocalDateNotTheUtcOne) {
  // 00:30 on 5 March in Berlin is still 4 March in UTC.
  t.clock.set(platform::Time::FromCalendar(2024, 3, 4, 23, 30).utc());
  // Completing the reading with the UTC date would give 2024-03-04 here.
  ExpectReadings(t.app, {{"9:30", "2024-03-05T09:30:00+01:00"}});
}

TEST_F(FuzzyTimeBerlin, SummerDateTypedInWinterKeepsTheWinterOffset) {
  // 09:00 at +01:00 is 08:00 UTC, when Berlin clocks show 10:00. Local time has +02:00 then, so
  // the result gets a fixed zone that keeps the typed 09:00.
  ExpectReadings(t.app, {{"2024-07-01 09:00", "2024-07-01T09:00:00+01:00"}});
  // And the other way round: typed in summer, a winter date gets +02:00.
  t.clock.set(Local(2024, 7, 1, 12, 0));
  ExpectReadings(t.app, {
                            {"2024-03-05 09:00", "2024-03-05T09:00:00+02:00"},
                            {"9:00", "2024-07-01T09:00:00+02:00"},
                        });
}

// Covers an offset west of UTC, where the sign is negative and the UTC date runs ahead of the
// local one in the evening rather than behind it after midnight.
TEST(FuzzyTimeWest, NewYorkReadsAtItsOwnOffset) {
  PinZone("America/New_York");
  TestApp t{Local(2024, 3, 5, 14, 0)};
  ExpectReadings(t.app, {
                            {"9:30", "2024-03-05T09:30:00-05:00"},
                            {"11:30PM", "2024-03-05T23:30:00-05:00"},
                            {"2024-07-01 09:00", "2024-07-01T09:00:00-05:00"},
                        });
  // 22:00 in New York is already 6 March in UTC; today stays the 5th.
  t.clock.set(Local(2024, 3, 5, 22, 0));
  ExpectReadings(t.app, {{"0100", "2024-03-05T01:00:00-05:00"}});
}

// Order decides, not fit: "YYYY" takes "2024" before "hhmm" can read it as 20:24. Year 2024 is not
// year 0, so the reading counts as dated and stays on 1 January instead of moving to today.
TEST(FuzzyTimeFormats, FirstFormatThatReadsWins) {
  PinZone("UTC");
  std::vector<platform::Pattern> formats = {platform::Pattern("YYYY"), platform::Pattern("hhmm")};
  platform::Result<platform::Time> got =
      parseFuzzyTime(formats, platform::Time::FromCalendar(2024, 3, 5, 14, 0), "2024");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(platform::FormatTimestamp(got.value), "2024-01-01T00:00:00Z");

  // With no formats the loop never runs, and the text is reported like one that nothing could
  // read.
  got = parseFuzzyTime({}, platform::Time::FromCalendar(2024, 3, 5, 14, 0), "9:30");
  EXPECT_EQ(got.err.message(), "Unable to parse time: 9:30");
}

// An ISO date is dropped because it splits into "2024", which reads as 20:24, and "03", which no
// format reads. In "9:00 -10:00" the blank stays in the first piece and makes it fail. A bare date
// as second end means 00:00 at the start of that day, not its close.
TEST(PullTimeRange, ReadsTheFirstTwoPiecesOrDropsTheArgument) {
  PinZone("Europe/Berlin");
  const std::vector<platform::Pattern> formats = platform::CompileAcceptedFormats();
  const platform::Time now = Local(2024, 3, 5, 14, 0);
  struct {
    const char* arg;
    bool read;
    const char* first;  // timestamp text; "" for the zero point in time
    const char* second;
  } cases[] = {
      {"9:00-10:30", true, "2024-03-05T09:00:00+01:00", "2024-03-05T10:30:00+01:00"},
      {"9:00-", true, "2024-03-05T09:00:00+01:00", ""},
      {"-12:00", true, "", "2024-03-05T12:00:00+01:00"},
      {"-", true, "", ""},
      // The second piece ends at the second "-"; later pieces are not read.
      {"--12:00", true, "", ""},
      {"9:00-10:00-nonsense", true, "2024-03-05T09:00:00+01:00", "2024-03-05T10:00:00+01:00"},
      {"20240301-20240305", true, "2024-03-01T00:00:00+01:00", "2024-03-05T00:00:00+01:00"},
      {"2024-03-05", false, "", ""},
      {"nonsense-10:00", false, "", ""},
      {"9:00-nonsense", false, "", ""},
      {"9:00 -10:00", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const std::optional<TimeRange> got = pullTimeRange(formats, now, c.arg);
    // Has to be an ASSERT: the lines below dereference `got`, and a mismatch must not reach them.
    ASSERT_EQ(got.has_value(), c.read);
    if (!got) continue;
    EXPECT_EQ(testing::StampOrEmpty(got->first), c.first);
    EXPECT_EQ(testing::StampOrEmpty(got->second), c.second);
  }
}

// Only calendar fields count, not distance or direction: 23:59 is later than the clock's 14:00 yet
// still today, and 31 March shares the month. 5 March 2023 and 5 April 2024 match the day number
// but differ in year or month, so they need the full date.
TEST_F(FuzzyTimeBerlin, FriendlyFormatDependsOnTheDate) {
  struct {
    platform::Time t;
    const char* want;
  } cases[] = {
      {Local(2024, 3, 5, 9, 0), "hh:mm"},
      {Local(2024, 3, 5, 23, 59), "hh:mm"},
      {Local(2024, 3, 4, 9, 0), "MM/DD hh:mm"},
      {Local(2024, 3, 31, 9, 0), "MM/DD hh:mm"},
      {Local(2023, 3, 5, 9, 0), "YYYY-MM-DD hh:mm"},
      {Local(2024, 4, 5, 9, 0), "YYYY-MM-DD hh:mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::FormatTimestamp(c.t));
    EXPECT_EQ(friendlyFormatForTime(t.app, c.t), c.want);
  }
  // The point's own zone decides its date: 23:30 UTC on the 4th is the
  // 4th, although in Berlin it is already the 5th.
  EXPECT_EQ(friendlyFormatForTime(t.app, platform::Time::FromCalendar(2024, 3, 4, 23, 30)),
            "MM/DD hh:mm");
}

}  // namespace
}  // namespace kavo::cmd
