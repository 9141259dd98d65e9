/*
 * Checks the billing arithmetic by itself, without entries from a store or a command line. The
 * first test sends a table of cases along the path from rate text to printed amount; the others
 * check which rate an entry gets, how amounts are written, which rate texts are refused and what
 * happens at the ends of the integer range.
 */
#include "tools/report/report_billing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavo::tools::report {
namespace {

using platform::Duration;
using platform::kMinute;

// A case stands for one line of a report: its entries are summed exactly and rounded at the end,
// so rounding by step and rounding by currency can be told apart in the expected amount.
TEST(ReportBilling, AmountsOfRatesStepsAndCurrencies) {
  struct Case {
    std::vector<Duration> entries;  // one line's entries, one tag each
    std::string rate;
    std::string currency;
    std::optional<Duration> step;
    std::string amount;
  } cases[] = {
      {{kMinute * 90}, "80", "EUR", {}, "120.00"},
      {{kMinute * 20}, "100", "EUR", {}, "33.33"},      // 33.333... down
      {{kMinute * 40}, "100/h", "EUR", {}, "66.67"},    // 66.666... up
      {{kMinute * 75}, "100.50", "EUR", {}, "125.63"},  // 125.625: half away from zero
      {{kMinute * 75}, "100.49", "EUR", {}, "125.61"},  // 125.6125
      // Rounded once per line: three times 33.333... is 100.00, not 99.99.
      {{kMinute * 20, kMinute * 20, kMinute * 20}, "100", "EUR", {}, "100.00"},
      {{kMinute * 20}, "1000", "JPY", {}, "333"},
      {{kMinute * 90}, "1001", "JPY", {}, "1502"},  // 1501.5
      {{kMinute * 20}, "10", "KWD", {}, "3.333"},
      {{kMinute * 20}, "10", "CLF", {}, "3.3333"},
      {{kMinute * 20}, "10", "XYZ", {}, "3.33"},  // not in the table: hundredths
      {{Duration(1)}, "0.000001", "EUR", {}, "0.00"},
      // Each entry rounded up to the step before the sum.
      {{kMinute}, "60", "EUR", kMinute * 15, "15.00"},
      {{kMinute * 15}, "60", "EUR", kMinute * 15, "15.00"},
      {{kMinute * 15 + Duration(1)}, "60", "EUR", kMinute * 15, "30.00"},
      {{kMinute * 7, kMinute * 8}, "60", "EUR", kMinute * 15, "30.00"},
      {{kMinute * 7, kMinute * 8}, "60", "EUR", {}, "15.00"},
      {{kMinute * 50}, "99.99", "EUR", platform::kHour, "99.99"},
      {{Duration()}, "80", "EUR", kMinute * 15, "0.00"},  // nothing to round up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate + " " + c.currency + " " + (c.step ? c.step->toString() : "no step"));
    // Needs to be new for each case, as AddRate refuses a second default rate.
    BillingOptions billing;
    ASSERT_TRUE(AddRate(c.rate, billing).ok());
    billing.step = c.step;
    platform::Result<int> digits = MinorDigits(c.currency);
    ASSERT_TRUE(digits.ok());
    BillValue value = 0;
    for (Duration d : c.entries) {
      // The step applies to each entry before the sum: 7 and 8 minutes in steps of 15 count as 15
      // + 15, which is 30.00 at 60 an hour, while without a step they make 15.00.
      value += ValueOf(BilledDuration(d, billing.step), RateOf(billing, {"client"}));
    }
    EXPECT_EQ(AmountText(MinorUnits(value, digits.value), digits.value), c.amount);
  }
}

TEST(ReportBilling, AnEntryTakesTheRateOfItsFirstTagGivenElseTheDefault) {
  BillingOptions billing;
  // The order matters here: "meeting" comes before "work", and the check on an entry with both
  // tags depends on it.
  for (const char* r : {"50", "meeting=120", "work=80.5", "a=b=7"}) {
    ASSERT_TRUE(AddRate(r, billing).ok()) << r;
  }
  EXPECT_EQ(RateOf(billing, {"work"}).micros, 80'500'000);
  // --rate meeting=... came first on the command line.
  EXPECT_EQ(RateOf(billing, {"work", "meeting"}).micros, 120'000'000);
  EXPECT_EQ(RateOf(billing, {"other"}).micros, 50'000'000);
  EXPECT_EQ(RateOf(billing, {"a=b"}).micros, 7'000'000);  // the last "=" splits
  BillingOptions tagsOnly;
  ASSERT_TRUE(AddRate("work=1", tagsOnly).ok());
  // Without a default rate, an entry that matches no tag gets a zero rate instead of an error.
  EXPECT_EQ(RateOf(tagsOnly, {}).micros, 0);
}

TEST(ReportBilling, TextsOfAmountsAndRates) {
  // The whole part of -5 hundredths is 0, which has no sign of its own, so the minus has to be
  // written separately.
  EXPECT_EQ(AmountText(-5, 2), "-0.05");
  // This value has no positive counterpart in int64, which makes it the one that a plain negation
  // would break.
  EXPECT_EQ(AmountText(INT64_MIN, 2), "-92233720368547758.08");
  EXPECT_EQ(RateText(Rate{85'500'000}, 2), "85.50");
  EXPECT_EQ(RateText(Rate{85'125'000}, 2), "85.125");
  EXPECT_EQ(RateText(Rate{1'000'000'000}, 0), "1000");
  // Among these, "1.1234567" has one decimal too many, "1000000000" one whole digit too many, and
  // "x=" names a tag but gives no amount.
  for (const char* bad : {"", ".5", "5.", "1.1234567", "1e3", "-5", "5/m", "1000000000", "x="}) {
    // New options for each text, so that a refusal comes from the text itself and not from a
    // default rate already set.
    BillingOptions billing;
    EXPECT_FALSE(AddRate(bad, billing).ok()) << bad;
  }
  // A duration so long that it and the highest rate overflow no sum.
  EXPECT_EQ(MinorUnits(ValueOf(Duration::Max(), Rate{999'999'999'999'999}), 4), INT64_MAX);
  // Rounding up must stop at the maximum here and not wrap around to a negative duration.
  EXPECT_EQ(BilledDuration(Duration::Max(), platform::kHour), Duration::Max());
}

}  // namespace
}  // namespace kavo::tools::report
