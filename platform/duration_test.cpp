/*
 * Checks parsing, printing, rounding and decimal hours mostly through tables of cases, with the
 * ends of the 64-bit range in each area. The printing test also parses its own output, which ties
 * toString and parseDuration together. SCOPED_TRACE names the case in a failure, since the loops
 * share their checks.
 */
#include "platform/duration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace kavo::platform {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(DurationTest, ParsesDurationTexts) {
  // The last three texts reach the limits exactly. Among the others, the many-digit fraction has
  // more digits than 64 bits hold, and its tiny remainder is cut off to leave one second.
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"0s", 0},
      {"1m0s", kMinute.nanoseconds()},
      {"15m", 15 * kMinute.nanoseconds()},
      {"1h30m", 90 * kMinute.nanoseconds()},
      {"1.5h", 90 * kMinute.nanoseconds()},
      {"-2.5s", -2'500'000'000},
      {"+5s", 5'000'000'000},
      {".5s", 500'000'000},
      {"5.s", 5'000'000'000},
      {"1h1m1s1ms1us1ns", 3'661'001'001'001},
      {"3\u00b5s", 3'000},
      {"3\u03bcs", 3'000},
      {"100ns", 100},
      {"1.000000001s", 1'000'000'001},
      {"0.25h", 900'000'000'000},
      {"1.00000000000000000000001s", 1'000'000'000},  // insignificant digits
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Duration> r = parseDuration(c.text);
    // ASSERT ends the whole test at the first text that fails to parse, so later cases are not
    // tried.
    ASSERT_TRUE(r.ok()) << r.err.message();
    EXPECT_EQ(r.value.nanoseconds(), c.want);
  }
}

TEST(DurationTest, RefusesMalformedTexts) {
  // The overflow cases stop at different checks: the twenty nines while digits are read, 2562048h
  // when multiplied by its unit, and 2562047h48m only when the second piece is added, since
  // 47m16.854775807s is all that is left after those hours.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"abc", "time: invalid duration \"abc\""},
      {"-", "time: invalid duration \"-\""},
      {".s", "time: invalid duration \".s\""},
      {"1", "time: missing unit in duration \"1\""},
      {"90", "time: missing unit in duration \"90\""},
      {"1h30", "time: missing unit in duration \"1h30\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {"1 h", "time: unknown unit \" h\" in duration \"1 h\""},
      {"1H", "time: unknown unit \"H\" in duration \"1H\""},
      {"1h ", "time: unknown unit \"h \" in duration \"1h \""},
      {"--1s", "time: invalid duration \"--1s\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"99999999999999999999s", "time: invalid duration \"99999999999999999999s\""},
      {"2562048h", "time: invalid duration \"2562048h\""},
      {"2562047h48m", "time: invalid duration \"2562047h48m\""},
      {"5000000h5000000h", "time: invalid duration \"5000000h5000000h\""},
      {"\"1\"", "time: invalid duration \"\\\"1\\\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Duration> r = parseDuration(c.text);
    EXPECT_FALSE(r.ok());
    // An error must come with a zero value, even where a first piece was good, as in "1h30".
    EXPECT_EQ(r.value.nanoseconds(), 0);
    EXPECT_EQ(r.err.message(), c.message);
  }
}

TEST(DurationTest, CanonicalText) {
  // Covers each range of units: 1100 is 1 whole microsecond and 100 nanoseconds, printed as 1.1
  // after the trailing zeros go. From one second up, the zero seconds stay, as in 1m0s.
  struct Case {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'100, "1.1\u00b5s"},
      {2'000'000, "2ms"},
      {2'200'000, "2.2ms"},
      {1'500'000'000, "1.5s"},
      {kMinute.nanoseconds(), "1m0s"},
      {15 * kMinute.nanoseconds(), "15m0s"},
      {90 * kMinute.nanoseconds(), "1h30m0s"},
      {kHour.nanoseconds() + 1, "1h0m0.000000001s"},
      {-(2 * kMinute.nanoseconds() + 3'250'000'000), "-2m3.25s"},
      {-1, "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    const std::string text = Duration(c.ns).toString();
    EXPECT_EQ(text, c.want);
    // The canonical text reads back to the same value.
    EXPECT_EQ(parseDuration(text).value.nanoseconds(), c.ns);
  }
}

TEST(DurationTest, RoundsToNearestMultipleHalfAwayFromZero) {
  // Only the ratio of duration to step matters, so plain small counts serve: 89 * 60 + 29 is 89
  // minutes 29 seconds if read as seconds. Near the limits, kMax - 1 ends in 6, and rounding up to
  // a multiple of 10 would need 4 more, so it saturates. kMin + 1 has a remainder of 1 with step
  // 3, less than half, and moves toward zero.
  struct Case {
    int64_t d, step, want;
  } cases[] = {
      {89 * 60 + 29, 60, 89 * 60},
      {89 * 60 + 30, 60, 90 * 60},      // halfway goes up
      {-(89 * 60 + 30), 60, -90 * 60},  // and down for negatives
      {-(89 * 60 + 29), 60, -89 * 60},
      {120, 60, 120},
      {7, 0, 7},  // a step <= 0 changes nothing
      {7, -5, 7},
      {0, 60, 0},
      {kMax, 2, kMax},  // would pass the limit: stays there
      {kMax - 1, 10, kMax},
      {kMin, 10, kMin},
      {kMin + 1, 3, kMin + 2},
      {kMax, kMax, kMax},
      {5, kMax, 0},
  };
  for (const Case& c : cases) {
    // A message is built by hand because a case is named by two numbers.
    SCOPED_TRACE(testing::Message() << c.d << " / " << c.step);
    EXPECT_EQ(Duration(c.d).round(Duration(c.step)).nanoseconds(), c.want);
  }
  EXPECT_EQ(Duration(kHour.nanoseconds() * 3 / 2).truncate(kHour), kHour);
  // Truncation goes toward zero for negatives too: -90 seconds becomes -60, where round would give
  // -120.
  EXPECT_EQ(Duration(-90'000'000'000).truncate(kMinute), -kMinute);
}

TEST(DurationTest, DecimalHours) {
  auto twoDecimals = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return std::string(buf);
  };
  EXPECT_DOUBLE_EQ(DurationToDecimal(Duration(0)), 0.0);
  EXPECT_DOUBLE_EQ(DurationToDecimal(kHour + kMinute * 30), 1.5);
  EXPECT_DOUBLE_EQ(DurationToDecimal(kMinute * 45), 0.75);
  EXPECT_DOUBLE_EQ(DurationToDecimal(-kMinute * 45), -0.75);
  // 89 minutes are 1.4833 hours, and the 30 seconds below are 0.0083, which two decimals show as
  // 0.01.
  EXPECT_EQ(twoDecimals(DurationToDecimal(kHour + kMinute * 29)), "1.48");
  EXPECT_EQ(twoDecimals(DurationToDecimal(kSecond * 30)), "0.01");
  // The expected number is itself cut to three decimals, so a tolerance is needed here;
  // EXPECT_DOUBLE_EQ allows only a few units in the last place.
  EXPECT_NEAR(DurationToDecimal(Duration::Max()), 2562047.788, 0.001);
  EXPECT_DOUBLE_EQ((kHour * 2 + kMinute * 15).hours(), 2.25);
  EXPECT_DOUBLE_EQ((kMinute * 2 + kSecond * 30).minutesFloat(), 2.5);
}

}  // namespace
}  // namespace kavo::platform
