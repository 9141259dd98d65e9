/*
 * Pins down how date-time patterns split into tokens, how they render an instant, and which texts
 * they read or refuse. Many expectations sit in tables: a loop compiles a row's pattern, runs it
 * and names the row in the failure trace. Two of the tables are paired with AcceptedFormats() by
 * index, so adding, removing or moving a format means changing both in step. Rendering and reading
 * meet in the reference-instant test, where each expected text must also parse under its own
 * format.
 */
#include "platform/pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/testing/pin_zone.h"

namespace kavo::platform {
namespace {

using Token = Pattern::Token;

// A shorter token gets what the longer one leaves: "hhh" is hh then h, and the fifth Y of "YYYYY"
// is a plain character. Neighbouring plain characters share one item, so "each day" gives "eac",
// h, " day".
TEST(PatternTest, CompilesLongestTokenFirst) {
  struct Case {
    const char* text;
    std::vector<Token> tokens;
  } cases[] = {
      {"hhmm", {Token::khh, Token::kmm}},
      {"h:mmAMPM", {Token::kh, Token::kLiteral, Token::kmm, Token::kAMPM}},
      {"Mon _D", {Token::kMon, Token::kLiteral, Token::kUnderD}},
      {"MM/DD", {Token::kMM, Token::kLiteral, Token::kDD}},
      {"YYYYMMDDThhmmss",
       {Token::kYYYY, Token::kMM, Token::kDD, Token::kLiteral, Token::khh, Token::kmm, Token::kss}},
      {"YYYYY", {Token::kYYYY, Token::kLiteral}},
      {"hhh", {Token::khh, Token::kh}},
      {"ZoffZONE", {Token::kZoff, Token::kZONE}},
      {"each day", {Token::kLiteral, Token::kh, Token::kLiteral}},  // "h" inside a word
      {"", {}},
  };
  // Comparing the whole token sequence also catches surplus or missing items. Literal text is not
  // compared here; the dash check after the loop covers it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> got;
    const Pattern pattern(c.text);
    for (const Pattern::Item& item : pattern.items()) got.push_back(item.token);
    EXPECT_EQ(got, c.tokens);
  }
  // The five items are YYYY, "-", MM, "-", DD, so index 1 is the first dash. The size is asserted
  // first because a shorter list would make that index invalid.
  const Pattern p("YYYY-MM-DD");
  ASSERT_EQ(p.items().size(), 5u);
  EXPECT_EQ(p.items()[1].literal, "-");
  EXPECT_EQ(p.text(), "YYYY-MM-DD");
}

// The reference instant has month 1, day 2, hour 3 PM, minute 4, second 5 and year 06. As these
// all differ, a token that rendered the wrong field would show in the text.
TEST(PatternTest, AcceptedFormatsRenderFromTheReferenceInstant) {
  const char* want[] = {
      "1504",
      "15:04",
      "3:04PM",
      "2006-01-02T15:04:05-07:00",
      "2006-01-02T15:04:05",
      "2006-01-02T15:04",
      "Jan  2 15:04:05",
      "02 Jan 06 15:04:05",
      "02 Jan 06 15:04 MST",
      "01/02/2006 15:04",
      "01/02/2006 15:04:05",
      "01/02/06 15:04",
      "01/02/06 15:04:05",
      "2006-01-02",
      "2006-01-02 15:04",
      "2006-01-02 15:04:05",
      "20060102",
      "20060102 15:04",
      "20060102 15:04:05",
      "20060102 1504",
      "20060102 150405",
      "20060102T15:04",
      "20060102T15:04:05",
      "20060102T1504",
      "20060102T150405",
  };
  // The loop indexes both arrays with the same i, so a length mismatch has to stop the test before
  // it starts.
  ASSERT_EQ(AcceptedFormats().size(), std::size(want));
  EXPECT_EQ(ReferenceTime().weekday(), 1);  // a Monday
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(AcceptedFormats()[i]);
    EXPECT_EQ(RenderPatternExample(AcceptedFormats()[i]), want[i]);
    // What help shows must read back with the same pattern.
    EXPECT_TRUE(Pattern(AcceptedFormats()[i]).parse(want[i]).ok());
  }
}

// Compiling fills a cache inside a const list, so what matters is that the lazy step changes
// neither the order nor the size a caller sees.
TEST(PatternTest, AcceptedFormatListCompilesInOrderOnFirstRead) {
  const std::vector<std::string> want(AcceptedFormats().begin(), AcceptedFormats().end());
  const PatternList list = AcceptedFormatList();
  // Asking for the size does not compile anything: until the first read it is the number of texts,
  // afterwards the number of compiled patterns.
  EXPECT_EQ(list.size(), want.size());
  const PatternList copy = list;  // copied before compiling: compiles on its own
  // The range-for compiles through begin(), which calls patterns(). Calling patterns() again
  // afterwards must give the same count, so a second read may not append the formats once more.
  for (const PatternList* l : {&list, &copy}) {
    std::vector<std::string> got;
    for (const Pattern& p : *l) got.push_back(p.text());
    EXPECT_EQ(got, want);
    EXPECT_EQ(l->patterns().size(), want.size());
  }
  // This list holds no texts, so its size and patterns can come only from the vector it was given.
  const PatternList compiled(std::vector<Pattern>{Pattern("hh"), Pattern("YYYY")});
  ASSERT_EQ(compiled.size(), 2u);
  EXPECT_EQ(compiled.patterns()[1].text(), "YYYY");
}

TEST(PatternTest, FormatsEveryToken) {
  const Time morning = Time::FromCalendar(2024, 3, 5, 9, 7, 3, 0, Zone::Fixed(3600, "CET"));
  // This zone has an offset but no name, so ZONE falls back to digits: -9000 seconds is -02:30 for
  // Zoff and -0230 for ZONE. Half past midnight also shows hour 0 as 12 AM under h.
  const Time midnight = Time::FromCalendar(2024, 12, 25, 0, 30, 0, 0, Zone::Fixed(-9000));
  // A three-digit year shows the padding: 987 gives 0987 for YYYY and 87 for YY.
  const Time noon = Time::FromCalendar(987, 11, 15, 12, 0, 0, 0, Zone::UTC());
  const Time year0 = Time::FromCalendar(0, 2, 29, 23, 59, 59);
  struct Case {
    // A reference, so the Time objects above must outlive the table.
    const Time& t;
    const char* pattern;
    const char* want;
  } cases[] = {
      {morning, "YYYY-MM-DD hh:mm", "2024-03-05 09:07"},
      {morning, "YYYY/MM/DD hh:mm:ss", "2024/03/05 09:07:03"},
      {morning, "Mon _D hh:mm:ss", "Mar  5 09:07:03"},
      {morning, "DD Mon YY h:mmAMPM", "05 Mar 24 9:07AM"},
      {morning, "YYYY-MM-DDThh:mm:ssZoff", "2024-03-05T09:07:03+01:00"},
      {morning, "ZONE", "CET"},
      {midnight, "h:mmAMPM _D", "12:30AM 25"},
      {midnight, "Zoff ZONE", "-02:30 -0230"},
      {noon, "YYYY YY h AMPM Zoff ZONE", "0987 87 12 PM Z UTC"},
      {year0, "YYYY-MM-DD hh:mm:ss", "0000-02-29 23:59:59"},
      {morning, "T: x", "T: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatTime(c.t, c.pattern), c.want);
  }
}

// POSIX zone strings count hours west of Greenwich as positive, so "CET-1" lies one hour east of
// UTC. Summer time runs from the last Sunday of March to the last Sunday of October, which puts
// 08:00 UTC at 09:00 in January and 10:00 in July.
TEST(PatternTest, FormatsLocalTimesAtTheirOffset) {
  testing::PinZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Pattern p("hh:mm Zoff ZONE");
  EXPECT_EQ(p.format(Time::FromCalendar(2024, 1, 10, 8, 0).local()), "09:00 +01:00 CET");
  EXPECT_EQ(p.format(Time::FromCalendar(2024, 7, 10, 8, 0).local()), "10:00 +02:00 CEST");
}

// One successful reading and the fields it must give. Fields the pattern lacks are listed with
// their defaults: year 0, month 1, day 1 and zero for the time.
struct ReadCase {
  const char* pattern;
  const char* input;
  int64_t year;
  int month, day, hour, minute, second;
};

// The rows sit on the edges of the rules. YY turns 68 into 2068 but 69 into 1969; 12:15AM becomes
// hour 0, while 0:30PM becomes 12:30. Under "hhmm", "2024" is the time 20:24, not a year.
TEST(PatternTest, ParsesEachTokenAsDocumented) {
  const ReadCase cases[] = {
      {"hhmm", "0930", 0, 1, 1, 9, 30, 0},
      {"hh:mm", "9:30", 0, 1, 1, 9, 30, 0},
      {"hh:mm", "09:30", 0, 1, 1, 9, 30, 0},
      {"h:mmAMPM", "9:15AM", 0, 1, 1, 9, 15, 0},
      {"h:mmAMPM", "9:15PM", 0, 1, 1, 21, 15, 0},
      {"h:mmAMPM", "12:15AM", 0, 1, 1, 0, 15, 0},
      {"h:mmAMPM", "12:15PM", 0, 1, 1, 12, 15, 0},
      {"h:mmAMPM", "0:30PM", 0, 1, 1, 12, 30, 0},
      {"hhmm", "2024", 0, 1, 1, 20, 24, 0},
      {"YYYY-MM-DDThh:mm:ss", "2024-03-05T09:07:03", 2024, 3, 5, 9, 7, 3},
      {"Mon _D hh:mm:ss", "Mar  5 09:07:03", 0, 3, 5, 9, 7, 3},
      {"Mon _D hh:mm:ss", "Mar 5 09:07:03", 0, 3, 5, 9, 7, 3},
      {"Mon _D hh:mm:ss", "Mar 15 09:07:03", 0, 3, 15, 9, 7, 3},
      {"Mon _D hh:mm:ss", "feb 29 09:07:03", 0, 2, 29, 9, 7, 3},  // year 0 is a leap year
      {"DD Mon YY hh:mm:ss", "05 mar 24 09:07:03", 2024, 3, 5, 9, 7, 3},
      {"DD Mon YY hh:mm:ss", "05 MAR 69 09:07:03", 1969, 3, 5, 9, 7, 3},
      {"MM/DD/YY hh:mm", "01/02/70 10:00", 1970, 1, 2, 10, 0, 0},
      {"MM/DD/YY hh:mm", "01/02/68 10:00", 2068, 1, 2, 10, 0, 0},
      {"MM/DD/YY hh:mm", "03/05/00 10:00", 2000, 3, 5, 10, 0, 0},
      {"YYYY-MM-DD", "2024-02-29", 2024, 2, 29, 0, 0, 0},
      {"YYYY-MM-DD", "0000-02-29", 0, 2, 29, 0, 0, 0},
      {"YYYYMMDD hhmmss", "20240305 090703", 2024, 3, 5, 9, 7, 3},
      {"YYYYMMDDThhmm", "20240305T0907", 2024, 3, 5, 9, 7, 0},
      {"YYYY-MM-DD hh:mm", "2024-03-05 9:07", 2024, 3, 5, 9, 7, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pattern << " <- " << c.input);
    const Result<ParsedTime> r = Pattern(c.pattern).parse(c.input);
    // A failed parse leaves a default value, so going on would only add misleading field
    // mismatches to the real error.
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.year, c.year);
    EXPECT_EQ(r.value.month, c.month);
    EXPECT_EQ(r.value.day, c.day);
    EXPECT_EQ(r.value.hour, c.hour);
    EXPECT_EQ(r.value.minute, c.minute);
    EXPECT_EQ(r.value.second, c.second);
    EXPECT_EQ(r.value.nanosecond, 0);
  }
}

// Many rows are one step away from a valid text. 1900 is divisible by 100 but not by 400, so it
// has no 29 February, and "CETX" fails because a four-letter zone must end in T.
TEST(PatternTest, RefusesWhatTheTokensDoNotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"hhmm", "930"},  // 93 is no hour
      {"hh:mm", "24:00"},
      {"hh:mm", "9"},
      {"hh:mm", "9:3"},      // minutes take exactly two digits
      {"hh:mm", "9:30:15"},  // left over
      {"hh:mm", " 9:30"},    // no trimming
      {"hh:mm", "9:30 "},
      {"hh:mm", "9:60"},
      {"hh:mm", ""},
      {"h:mmAMPM", "13:00PM"},
      {"h:mmAMPM", "9:15am"},  // upper case only
      {"h:mmAMPM", "9:15P"},
      {"YYYY-MM-DD", "2024-02-30"},
      {"YYYY-MM-DD", "2023-02-29"},
      {"YYYY-MM-DD", "1900-02-29"},
      {"YYYY-MM-DD", "2024-04-31"},
      {"YYYY-MM-DD", "2024-00-10"},
      {"YYYY-MM-DD", "2024-13-10"},
      {"YYYY-MM-DD", "2024-03-00"},
      {"YYYY-MM-DD", "2024-3-05"},
      {"YYYY-MM-DD", "224-03-05"},
      {"YYYY-MM-DD", "+024-03-05"},
      {"MM/DD/YY hh:mm", "03/05/2 10:00"},
      {"DD Mon YY hh:mm:ss", "5 Mar 24 09:07:03"},
      {"DD Mon YY hh:mm:ss", "05 Mrz 24 09:07:03"},
      {"Mon _D hh:mm:ss", "Mar  5 09:07"},
      {"Mon _D hh:mm:ss", "Mar   5 09:07:03"},  // one optional blank only
      {"hh:mm:ss", "09:07:03."},                // a point needs digits after it
      {"hh:mm:ss", "09:07:03,5"},
      {"YYYY-MM-DDThh:mm:ssZoff", "2024-03-05T09:07:03"},
      {"YYYY-MM-DDThh:mm:ssZoff", "2024-03-05T09:07:03+0100"},
      {"YYYY-MM-DDThh:mm:ssZoff", "2024-03-05T09:07:03+1:00"},
      {"YYYY-MM-DDThh:mm:ssZoff", "2024-03-05T09:07:03z"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 cet"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 CE"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 CETX"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 ABCDEF"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 GMT+24"},
      {"DD Mon YY hh:mm ZONE", "05 Mar 24 09:07 GMT+"},
  };
  for (const auto& [pattern, input] : cases) {
    SCOPED_TRACE(::testing::Message() << pattern << " <- \"" << input << "\"");
    const Result<ParsedTime> r = Pattern(pattern).parse(input);
    // Only refusal and a non-empty message are required here; exact wording is checked for a few
    // inputs in DatePresenceAndMessages.
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.err.message().empty());
  }
}

TEST(PatternTest, ReadsFractionsAndZones) {
  // The pattern has no token for fractions: ss takes the point and the digits itself. They are
  // scaled to nanoseconds, so .750 is 750,000,000.
  Result<ParsedTime> r = Pattern("YYYY-MM-DDThh:mm:ss").parse("2024-03-05T09:07:03.750");
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.value.second, 3);
  EXPECT_EQ(r.value.nanosecond, 750'000'000);
  // Thirteen digits are all consumed, since leftover text would be an error, but just the first
  // nine count.
  r = Pattern("hh:mm:ss").parse("09:07:03.1234567891234");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.nanosecond, 123'456'789);

  const Pattern zoff("YYYY-MM-DDThh:mm:ssZoff");
  // The sign covers hours and minutes together: -05:30 is -(5 * 3600 + 30 * 60) = -19800. In the
  // last row the fraction has to stop at the plus sign so that Zoff can read the rest.
  struct ZoffCase {
    const char* input;
    int offset;
  } zoffs[] = {{"2024-03-05T09:07:03Z", 0},
               {"2024-03-05T09:07:03+01:00", 3600},
               {"2024-03-05T09:07:03-05:30", -19800},
               {"2024-03-05T09:07:03.5+05:00", 18000}};
  for (const ZoffCase& c : zoffs) {
    SCOPED_TRACE(c.input);
    r = zoff.parse(c.input);
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_TRUE(r.value.has_date);
    // "Z" must give an offset that is present and 0, which differs from no offset at all.
    // Dereferencing an empty optional is undefined, hence the assert.
    ASSERT_TRUE(r.value.offset.has_value());
    EXPECT_EQ(*r.value.offset, c.offset);
  }

  const Pattern zone("DD Mon YY hh:mm ZONE");
  // A name such as CET is reported without an offset; UTC and GMT carry one, and GMT+2 counts
  // east, 2 * 3600 = 7200.
  struct ZoneCase {
    const char* input;
    const char* abbreviation;
    std::optional<int> offset;
  } zones[] = {
      {"05 Mar 24 09:07 CET", "CET", std::nullopt},
      {"05 Mar 24 09:07 CEST", "CEST", std::nullopt},
      {"05 Mar 24 09:07 AEDT", "AEDT", std::nullopt},
      {"05 Mar 24 09:07 ACWST", "ACWST", std::nullopt},
      {"05 Mar 24 09:07 WITA", "WITA", std::nullopt},
      {"05 Mar 24 09:07 ChST", "ChST", std::nullopt},
      {"05 Mar 24 09:07 MeST", "MeST", std::nullopt},
      {"05 Mar 24 09:07 UTC", "UTC", 0},
      {"05 Mar 24 09:07 GMT", "GMT", 0},
      {"05 Mar 24 09:07 GMT+2", "GMT+2", 7200},
      {"05 Mar 24 09:07 GMT-11", "GMT-11", -39600},
  };
  for (const ZoneCase& c : zones) {
    SCOPED_TRACE(c.input);
    r = zone.parse(c.input);
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.abbreviation, c.abbreviation);
    // Compares the optionals themselves, so an offset of 0 for CET would fail against nullopt.
    EXPECT_EQ(r.value.offset, c.offset);
  }
}

TEST(PatternTest, DatePresenceAndMessages) {
  Result<ParsedTime> r = Pattern("hh:mm").parse("9:30");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value.has_date);
  EXPECT_FALSE(r.value.offset.has_value());
  r = Pattern("Mon _D hh:mm:ss").parse("Mar  5 10:00:00");
  ASSERT_TRUE(r.ok());
  // A date without a year still counts as a date, with year 0. Code that needs to know whether a
  // date was typed must therefore ask has_date, not compare the year with 0.
  EXPECT_TRUE(r.value.has_date);
  EXPECT_EQ(r.value.year, 0);

  // Range errors quote the input alone. A mismatch also names the pattern, the unread rest and
  // what was expected there: in "9.30" the hour takes 9, leaving ".30" where ":" should be.
  EXPECT_EQ(Pattern("YYYY-MM-DD").parse("2024-13-01").err.message(),
            "parsing time \"2024-13-01\": month out of range");
  EXPECT_EQ(Pattern("YYYY-MM-DD").parse("2024-02-30").err.message(),
            "parsing time \"2024-02-30\": day out of range");
  EXPECT_EQ(Pattern("hh:mm").parse("9.30").err.message(),
            "parsing time \"9.30\" as \"hh:mm\": cannot parse \".30\" as \":\"");
  EXPECT_EQ(Pattern("hh:mm").parse("9:30x").err.message(),
            "parsing time \"9:30x\": extra text: \"x\"");
}

// Unlike the reference instant, these examples are typed by hand, including forms that rendering
// would not produce, such as "9:30" for hh:mm.
TEST(PatternTest, EveryAcceptedFormatReadsItsExample) {
  const char* examples[] = {
      "0930",
      "9:30",
      "9:15AM",
      "2024-03-05T09:07:03+01:00",
      "2024-03-05T09:07:03",
      "2024-03-05T09:07",
      "Mar  5 09:07:03",
      "05 Mar 24 09:07:03",
      "05 Mar 24 09:07 CET",
      "03/05/2024 09:07",
      "03/05/2024 09:07:03",
      "03/05/24 09:07",
      "03/05/24 09:07:03",
      "2024-03-05",
      "2024-03-05 09:07",
      "2024-03-05 09:07:03",
      "20240305",
      "20240305 09:07",
      "20240305 09:07:03",
      "20240305 0907",
      "20240305 090703",
      "20240305T09:07",
      "20240305T09:07:03",
      "20240305T0907",
      "20240305T090703",
  };
  ASSERT_EQ(AcceptedFormats().size(), std::size(examples));
  for (size_t i = 0; i < std::size(examples); ++i) {
    SCOPED_TRACE(examples[i]);
    const Result<ParsedTime> r = Pattern(AcceptedFormats()[i]).parse(examples[i]);
    ASSERT_TRUE(r.ok()) << r.err.message();
    // The first three formats hold a time only. Index 6 is "Mon _D hh:mm:ss", which has no year
    // and so reads as year 0. Both numbers depend on the order of AcceptedFormats().
    if (i >= 3) {
      EXPECT_EQ(r.value.month, 3);
      EXPECT_EQ(r.value.day, 5);
      EXPECT_EQ(r.value.year, i == 6 ? 0 : 2024);
    }
    EXPECT_EQ(r.value.has_date, i >= 3);
  }
}

}  // namespace
}  // namespace kavo::platform
