#include "platform/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/testing/pin_zone.h"

namespace kavo::platform {
namespace {

class TimestampTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test that pins another zone does not affect the next one.
  void SetUp() override { pinZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
  static void pinZone(const char* tz) { testing::PinZone(tz); }
};

TEST_F(TimestampTest, WritesWholeSecondsWithTheOffset) {
  struct Case {
    // The first row has 999 milliseconds and still ends in 03, as the fraction is cut and not
    // rounded. The last two would show a shifted clock if the zero point were converted to its
    // zone before writing.
    Time t;
    const char* want;
  } cases[] = {
      {Time::FromCalendar(2024, 3, 5, 9, 7, 3, 999'000'000, Zone::Local()),
       "2024-03-05T09:07:03+01:00"},
      {Time::FromCalendar(2024, 7, 5, 9, 7, 3, 0, Zone::Local()), "2024-07-05T09:07:03+02:00"},
      {Time::FromCalendar(2024, 3, 5, 9, 7, 3), "2024-03-05T09:07:03Z"},
      {Time::FromCalendar(2024, 3, 5, 9, 7, 3, 0, Zone::Fixed(-(3 * 3600 + 1800))),
       "2024-03-05T09:07:03-03:30"},
      {Time(), "0001-01-01T00:00:00Z"},
      {Time().in(Zone::Local()), "0001-01-01T00:00:00Z"},
      {Time().in(Zone::Fixed(5 * 3600)), "0001-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTimestamp(c.t), c.want);
  }
}

TEST_F(TimestampTest, ReadsTheZoneFromTheOffset) {
  struct Case {
    const char* text;
    // The offset alone does not decide the kind: +01:00 matches the local zone in March but not in
    // July, where it becomes a fixed zone. +00:00 is fixed too, since the pinned zone is never at
    // 0 on these dates.
    Zone::Kind kind;
    int64_t unix;
  } cases[] = {
      {"2024-03-05T09:07:03+01:00", Zone::Kind::kLocal, 1709626023},  // the local winter offset
      {"2024-07-05T09:07:03+02:00", Zone::Kind::kLocal, 1720163223},  // the local summer offset
      {"2024-07-05T09:07:03+01:00", Zone::Kind::kFixed, 1720166823},  // winter offset in summer
      {"2024-03-05T09:07:03Z", Zone::Kind::kUTC, 1709629623},
      {"2024-03-05T09:07:03+00:00", Zone::Kind::kFixed, 1709629623},
      {"2024-03-05T09:07:03-05:00", Zone::Kind::kFixed, 1709647623},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Time> r = ParseTimestamp(c.text);
    // Stops here on failure, because the value would then be only the zero time.
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.zone().kind(), c.kind);
    EXPECT_EQ(r.value.unixSeconds(), c.unix);
    // Written back it is the same instant, and the same text except that
    // every zero offset is written Z.
    const std::string back = FormatTimestamp(r.value);
    EXPECT_EQ(ParseTimestamp(back).value, r.value);
    // Both rows with offset 0 have the same date and clock, so one literal serves for them.
    EXPECT_EQ(back, r.value.offset() == 0 ? "2024-03-05T09:07:03Z" : std::string(c.text));
  }
  const Result<Time> fixed = ParseTimestamp("2024-03-05T09:07:03-05:00");
  EXPECT_EQ(fixed.value.zone().fixedOffset(), -5 * 3600);
  EXPECT_EQ(fixed.value.zone().fixedName(), "");
}

TEST_F(TimestampTest, ZeroTimeRoundTrips) {
  const Result<Time> r = ParseTimestamp("0001-01-01T00:00:00Z");
  ASSERT_TRUE(r.ok());
  // The text must give exactly the zero instant, or FormatTimestamp would not recognise it as "no
  // time".
  EXPECT_TRUE(r.value.isZero());
  EXPECT_EQ(FormatTimestamp(r.value), "0001-01-01T00:00:00Z");
}

TEST_F(TimestampTest, UtcLocalZoneTakesPlusZero) {
  pinZone("UTC0");
  const Result<Time> r = ParseTimestamp("2024-03-05T09:07:03+00:00");
  ASSERT_TRUE(r.ok());
  // Now the local offset is 0, so +00:00 matches it and the result is local; only a written Z
  // gives UTC.
  EXPECT_TRUE(r.value.zone().isLocal());
  // Local at offset 0 writes Z, like any zero offset.
  EXPECT_EQ(FormatTimestamp(r.value), "2024-03-05T09:07:03Z");
}

TEST_F(TimestampTest, KeepsAReadFraction) {
  // With its fraction the text has 28 characters, neither 20 nor 25, so the general pattern reads
  // it. The fraction is lost again on writing.
  const Result<Time> r = ParseTimestamp("2024-03-05T09:07:03.25+01:00");
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.value.nanosecond(), 250'000'000);
  EXPECT_EQ(FormatTimestamp(r.value), "2024-03-05T09:07:03+01:00");
}

TEST_F(TimestampTest, RefusesOtherTexts) {
  // Several rows, such as +24:00 and 30 February, have the length of the stored form but fail its
  // range checks. They then go to the general reader, which has to refuse them as well.
  const char* cases[] = {
      "",
      "2024-03-05",
      "2024-03-05 09:07:03+01:00",
      "2024-03-05T09:07:03",
      "2024-03-05T09:07:03+0100",
      "2024-02-30T09:07:03Z",
      "2024-03-05T24:00:00Z",
      "2024-03-05T09:07:03+24:00",
      "2024-03-05T09:07:03+01:60",
      "2024-03-05T09:07:03Z ",
      "garbage",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const Result<Time> r = ParseTimestamp(text);
    EXPECT_FALSE(r.ok());
    // A failed read leaves the zero time and no half-read fields.
    EXPECT_TRUE(r.value.isZero());
  }
}

// The form kavo writes is read without the general pattern reader; texts at
// the edges of that form, and just outside it, read the same either way.
TEST_F(TimestampTest, ReadsEveryFieldAtTheEdgesOfTheStoredForm) {
  struct Case {
    const char* text;
    // Given in UTC. 23:59:59 at -23:59 is 47:58:59, so 31 December 9999 becomes 23:58:59 on 1
    // January 10000. The row with a one-digit hour is only 24 characters long and takes the
    // general way.
    Time want;  // the instant
    Zone::Kind zone;
  } cases[] = {
      {"2024-02-29T23:59:59+01:00", Time::FromCalendar(2024, 2, 29, 22, 59, 59),
       Zone::Kind::kLocal},
      {"0000-02-29T00:00:00Z", Time::FromCalendar(0, 2, 29, 0, 0, 0), Zone::Kind::kUTC},
      {"9999-12-31T23:59:59-23:59", Time::FromCalendar(10000, 1, 1, 23, 58, 59),
       Zone::Kind::kFixed},
      {"2024-07-05T09:07:03+02:00", Time::FromCalendar(2024, 7, 5, 7, 7, 3), Zone::Kind::kLocal},
      {"2024-07-05T09:07:03+01:00", Time::FromCalendar(2024, 7, 5, 8, 7, 3), Zone::Kind::kFixed},
      {"2024-03-05T09:07:03-00:00", Time::FromCalendar(2024, 3, 5, 9, 7, 3), Zone::Kind::kFixed},
      {"2024-03-05T9:07:03+01:00", Time::FromCalendar(2024, 3, 5, 8, 7, 3), Zone::Kind::kLocal},
      {"1969-12-31T23:59:59Z", Time::FromUnix(-1), Zone::Kind::kUTC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Time> r = ParseTimestamp(c.text);
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.unixSeconds(), c.want.unixSeconds());
    EXPECT_EQ(r.value.nanosecond(), 0);
    EXPECT_EQ(r.value.zone().kind(), c.zone);
  }
}

// Every byte and field of the stored form is judged: with any one byte
// replaced by a character that belongs nowhere in it, or any field just
// out of its range, the text is refused.
TEST_F(TimestampTest, RefusesTheStoredFormWithAnyByteOrFieldWrong) {
  for (const std::string good : {"2024-03-05T09:07:03+01:00", "2024-03-05T09:07:03Z"}) {
    ASSERT_TRUE(ParseTimestamp(good).ok());
    for (size_t i = 0; i < good.size(); ++i) {
      for (const char bad : {'/', ':', 'a', ' ', '\0', '\xb9', '\x7f'}) {
        if (good[i] == bad) continue;
        std::string text = good;
        text[i] = bad;
        EXPECT_FALSE(ParseTimestamp(text).ok()) << "byte " << i << " " << int{bad};
      }
    }
  }
  for (const char* text : {"2024-03-05T09:07:60Z", "2024-03-05T09:60:03Z", "2024-03-05T24:07:03Z",
                           "2024-13-05T09:07:03Z", "2024-00-05T09:07:03Z", "2024-03-00T09:07:03Z",
                           "2023-02-29T09:07:03Z", "2024-04-31T09:07:03Z",
                           "2024-03-05T09:07:03+01:60", "2024-03-05T09:07:03-24:00"}) {
    EXPECT_FALSE(ParseTimestamp(text).ok()) << text;
  }
}

// Texts of one day read one after another (as an entry's start and end
// are, and neighbouring entries) each read as they read alone, and a day
// read before does not make a bad text after it good.
TEST_F(TimestampTest, ReadsTextsOfOneDayInTurn) {
  struct Case {
    const char* text;
    int64_t want;  // unix seconds; -1: refused
  } cases[] = {
      {"2024-02-29T10:00:00Z", Time::FromCalendar(2024, 2, 29, 10, 0, 0).unixSeconds()},
      {"2024-02-29T23:59:59+01:00", Time::FromCalendar(2024, 2, 29, 22, 59, 59).unixSeconds()},
      {"2024-02-29T24:00:00Z", -1},
      {"2024-02-29T11:00:00+01:60", -1},
      {"2024-02-29T11:30:00-03:30", Time::FromCalendar(2024, 2, 29, 15, 0, 0).unixSeconds()},
      {"2023-02-29T10:00:00Z", -1},
      {"2024-03-01T00:00:00Z", Time::FromCalendar(2024, 3, 1, 0, 0, 0).unixSeconds()},
      {"2024-02-29T10:00:00Z", Time::FromCalendar(2024, 2, 29, 10, 0, 0).unixSeconds()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Time> r = ParseTimestamp(c.text);
    if (c.want == -1) {
      EXPECT_FALSE(r.ok());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.unixSeconds(), c.want);
  }
}

// The instant alone is what the whole reading gives, shown in UTC, and it
// fails on the same texts: stored forms in every kind of zone, other forms
// the general reader takes, and refused texts.
TEST_F(TimestampTest, ReadsTheInstantAsTheWholeReadingDoes) {
  const char* texts[] = {
      "2024-03-05T09:07:03+01:00",
      "2024-07-05T09:07:03+02:00",
      "2024-07-05T09:07:03+01:00",
      "2024-03-05T09:07:03Z",
      "2024-03-05T09:07:03-00:00",
      "9999-12-31T23:59:59-23:59",
      "0001-01-01T00:00:00Z",
      "2024-03-05T9:07:03+01:00",
      "2024-03-05T09:07:03.25+01:00",
      "2024-03-05T09:07:03.5Z",
      "",
      "2024-03-05T09:07:03",
      "2024-02-30T09:07:03Z",
      "2024-03-05T09:07:03+24:00",
      "2024-03-05T09:07:03Z ",
      "2024-03-05T24:00:00Z",
      "garbage",
  };
  const Time untouched = Time::FromUnix(12345, 678);
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Result<Time> whole = ParseTimestamp(text);
    Time instant = untouched;
    EXPECT_EQ(ReadTimestampInstant(text, instant), whole.ok());
    const Time want = whole.ok() ? whole.value : untouched;
    EXPECT_EQ(instant.unixSeconds(), want.unixSeconds());
    EXPECT_EQ(instant.nanosecond(), want.nanosecond());
    EXPECT_TRUE(instant.zone().isUTC());
  }
}

// The shortcut for the stored form keeps the day and the offset it read
// last: every text, read in this order (a day or an offset known, then one
// byte or field beside it wrong), reads exactly as the general reader
// reads it, whole and as an instant, and the second round as the first.
TEST_F(TimestampTest, ReadsEveryTextAsTheGeneralReaderDoes) {
  const char* texts[] = {
      "1970-01-01T00:00:00Z",       // the day and offset known before any
      "1970-01-01T00:00:00+00:00",  // is read
      "1970-01-01T00:00:00-00:00", "2024-03-05T09:07:03Z",      "2024-03-05T23:59:59Z",
      "2024-03-05T24:00:00Z",      "2024-03-05T09:60:03Z",      "2024-03-05T09:07:60Z",
      "2024-03-05T09:07:6aZ",      "2024-03-05T09-07:03Z",      "2024-03-05T09:07:03z",
      "2024-03-05t09:07:03Z",      "2024-03-05 09:07:03Z",      "2024-03-05T09:07:03+01:00",
      "2024-03-05T09:07:03-01:00", "2024-03-05T09:07:03+01:60", "2024-03-05T09:07:03+24:00",
      "2024-03-05T09:07:03+01-00", "2024-03-05T09:07:03Z01:00", "2024-03-05T09:07:03+01:00 ",
      "2024-03-05T09:07:03+01:0",  "2024-03-05T09:07:03+0100",  "2024-03-05T09:07:03.5Z",
      "2024-03-05T9:07:03+01:00",  "2024-03-06T09:07:03+01:00", "2024-03-06T09:07:03+02:00",
      "2024-03-0aT09:07:03+01:00", "2024-02-29T12:00:00+01:00", "2023-02-29T12:00:00+01:00",
      "2024-04-31T12:00:00Z",      "2024-13-01T12:00:00Z",      "2024-00-01T12:00:00Z",
      "2024-01-00T12:00:00Z",      "0000-01-01T00:00:00Z",      "9999-12-31T23:59:59-23:59",
      "0001-01-01T00:00:00Z",
  };
  for (int round = 0; round < 2; ++round) {
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      const Result<Time> general = ParseTimestampGenerally(text);
      const Result<Time> read = ParseTimestamp(text);
      ASSERT_EQ(read.ok(), general.ok()) << read.err.message() << general.err.message();
      EXPECT_EQ(read.err.message(), general.err.message());
      EXPECT_EQ(read.value.unixSeconds(), general.value.unixSeconds());
      EXPECT_EQ(read.value.nanosecond(), general.value.nanosecond());
      EXPECT_EQ(read.value.zone(), general.value.zone());
      Time instant = Time::FromUnix(12345);
      EXPECT_EQ(ReadTimestampInstant(text, instant), general.ok());
      EXPECT_EQ(instant.unixSeconds(), general.ok() ? general.value.unixSeconds() : int64_t{12345});
    }
  }
}

TEST_F(TimestampTest, DefaultTextForm) {
  struct Case {
    Time t;
    // Ten nanoseconds are 000000010 in nine digits and lose only the last zero, so the leading
    // ones stay. 19800 seconds without a name show as +0530 twice.
    const char* want;
  } cases[] = {
      {Time::FromCalendar(2024, 3, 1, 0, 0, 0, 0, Zone::Local()), "2024-03-01 00:00:00 +0100 CET"},
      {Time::FromCalendar(2024, 7, 1, 0, 0, 0, 0, Zone::Local()), "2024-07-01 00:00:00 +0200 CEST"},
      {Time::FromCalendar(2024, 3, 1, 12, 30, 5, 500'000'000), "2024-03-01 12:30:05.5 +0000 UTC"},
      {Time::FromCalendar(2024, 3, 1, 12, 30, 5, 123'456'789, Zone::Fixed(19800)),
       "2024-03-01 12:30:05.123456789 +0530 +0530"},
      {Time::FromCalendar(2024, 3, 1, 12, 30, 5, 10, Zone::Fixed(-7 * 3600, "MST")),
       "2024-03-01 12:30:05.00000001 -0700 MST"},
      {Time(), "0001-01-01 00:00:00 +0000 UTC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultTimeText(c.t), c.want);
  }
}

TEST_F(TimestampTest, StreamsTheDefaultTextForm) {
  std::ostringstream out;
  // Times and durations can be chained in one stream, each in its default text.
  out << Time::FromCalendar(2024, 3, 1, 0, 0, 0, 0, Zone::Local()) << " " << kMinute * 90;
  EXPECT_EQ(out.str(), "2024-03-01 00:00:00 +0100 CET 1h30m0s");
}

}  // namespace
}  // namespace kavo::platform
