#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"

namespace kavo::tools::report {

// Exact sums of time × rate: nanoseconds times millionths of a currency
// unit per hour. A year of entries at a rate of a billion fits many times.
__extension__ typedef __int128 BillValue;

// An hourly rate in millionths of the currency's unit (85.50/h is
// 85'500'000).
struct Rate {
  int64_t micros = 0;
  auto operator<=>(const Rate&) const = default;
};

// What --rate, --currency and --bill-step ask for.
struct BillingOptions {
  std::optional<std::string> currency;  // three capital letters
  std::optional<Rate> defaultRate;      // --rate AMOUNT
  // --rate TAG=AMOUNT, in the order given: an entry is billed at the rate
  // of the first of these whose tag it carries, else at the default rate,
  // else not at all.
  std::vector<std::pair<std::string, Rate>> tagRates;
  std::optional<platform::Duration> step;  // --bill-step

  bool priced() const { return currency.has_value(); }
};

// Reads one --rate argument into `billing`: "85", "85.50", "85.50/h" for
// the default rate, "TAG=AMOUNT" (the last "=" splits) for a tag's. An
// amount has at most six decimals and is below a billion. Errors:
//   --rate: cannot read "<text>" (AMOUNT, AMOUNT/h or TAG=AMOUNT)
//   --rate: the default rate is given twice
//   --rate: the rate of <tag> is given twice
[[nodiscard]] platform::Error AddRate(std::string_view text, BillingOptions& billing);

// The digits after the decimal point of a currency's minor unit (ISO 4217:
// JPY 0, EUR 2, KWD 3, CLF 4; 2 for a code not in our table). An error
// unless `code` is three capital letters A-Z:
//   --currency: "<code>" is not a three-letter currency code such as EUR
[[nodiscard]] platform::Result<int> MinorDigits(std::string_view code);

// An entry's duration as it is billed: rounded up to a whole number of
// `step`s when a step is given and positive; a duration of zero or less is
// left as it is. Saturates at Duration::Max().
platform::Duration BilledDuration(platform::Duration d, std::optional<platform::Duration> step);

// The rate of an entry with `tags` (see BillingOptions::tagRates); zero
// when none applies.
Rate RateOf(const BillingOptions& billing, const std::vector<std::string>& tags);

// The value of `d` billed at `rate`, to be summed and rounded once.
BillValue ValueOf(platform::Duration d, Rate rate);

// A summed value in minor units of a currency with `digits` decimals,
// rounded once, halfway cases away from zero.
int64_t MinorUnits(BillValue value, int digits);

// Minor units as the amount's decimal text: 12345 with 2 digits is
// "123.45", -5 is "-0.05", with 0 digits "12345".
std::string AmountText(int64_t minor, int digits);

// A rate as written back to people: "85.50" (at least the currency's
// digits, more where the rate has them).
std::string RateText(Rate rate, int digits);

}  // namespace kavo::tools::report
