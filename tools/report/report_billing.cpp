/*
 * Reads hourly rates and currency codes, and turns durations into money with integer arithmetic
 * throughout. AddRate fills the BillingOptions first; then each entry goes through BilledDuration,
 * RateOf and ValueOf, whose exact products the caller sums. MinorUnits rounds such a sum, and
 * AmountText prints the result with the same digit count, which MinorDigits supplies. Rounding
 * before the sum would let small errors add up.
 */
#include "tools/report/report_billing.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace kavo::tools::report {
namespace {

using platform::Duration;
using platform::Error;

// Must agree with kMicros, which is ten to this power: readAmount scales by the one, and RateText
// prints with the other.
constexpr int kRateDecimals = 6;
constexpr int64_t kMicros = 1'000'000;
constexpr int kMaxRateDigits = 9;  // below a billion per hour

// ISO 4217 currencies whose minor unit is not the hundredth.
struct MinorUnit {
  std::string_view code;
  int digits;
};
constexpr std::array<MinorUnit, 24> kMinorUnits = {{
    {"BHD", 3}, {"BIF", 0}, {"CLF", 4}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0}, {"IQD", 3}, {"ISK", 0},
    {"JOD", 3}, {"JPY", 0}, {"KMF", 0}, {"KRW", 0}, {"KWD", 3}, {"LYD", 3}, {"OMR", 3}, {"PYG", 0},
    {"RWF", 0}, {"TND", 3}, {"UGX", 0}, {"UYW", 4}, {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "85", "85.5", "85.500001": the amount in millionths, or none.
std::optional<Rate> readAmount(std::string_view text) {
  if (text.ends_with("/h")) text.remove_suffix(2);
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // Nine whole digits and six decimals make at most 999'999'999'999'999 millionths, so the sums
  // below cannot overflow an int64.
  if (whole.empty() || whole.size() > kMaxRateDigits) return std::nullopt;
  if (dot != std::string_view::npos && (frac.empty() || frac.size() > kRateDecimals)) {
    return std::nullopt;
  }
  // Digits alone are accepted, which also turns away signs, exponents, blanks and a second point.
  if (!std::all_of(whole.begin(), whole.end(), isDigit) ||
      !std::all_of(frac.begin(), frac.end(), isDigit)) {
    return std::nullopt;
  }
  int64_t micros = 0;
  for (char c : whole) micros = micros * 10 + (c - '0');
  micros *= kMicros;
  // Each decimal is worth a tenth of the one before. For "85.5" the whole part gives 85'000'000,
  // the scale drops to 100'000, and the 5 adds 500'000: 85'500'000.
  int64_t scale = kMicros;
  for (char c : frac) {
    scale /= 10;
    micros += (c - '0') * scale;
  }
  return Rate{micros};
}

int64_t pow10(int digits) {
  int64_t p = 1;
  for (int i = 0; i < digits; ++i) p *= 10;
  return p;
}

// Clamps instead of casting straight away, since a cast of a value out of range would keep just
// its low 64 bits.
int64_t saturated(BillValue v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

Error AddRate(std::string_view text, BillingOptions& billing) {
  const size_t eq = text.rfind('=');
  const std::optional<Rate> rate =
      readAmount(eq == std::string_view::npos ? text : text.substr(eq + 1));
  // An "=" in first place would name an empty tag. The options are changed only after the checks
  // have passed, so a failed call leaves them as they were.
  if (!rate || eq == 0) {
    return Error::InvalidArgument("--rate: cannot read \"" + std::string(text) +
                                  "\" (AMOUNT, AMOUNT/h or TAG=AMOUNT)");
  }
  if (eq == std::string_view::npos) {
    if (billing.defaultRate)
      return Error::InvalidArgument("--rate: the default rate is given twice");
    billing.defaultRate = rate;
    return {};
  }
  const std::string tag(text.substr(0, eq));
  for (const auto& [known, r] : billing.tagRates) {
    if (known == tag)
      return Error::InvalidArgument("--rate: the rate of " + tag + " is given twice");
  }
  // Appending keeps the order of the command line, which RateOf relies on to choose between
  // several matching tags.
  billing.tagRates.emplace_back(tag, *rate);
  return {};
}

platform::Result<int> MinorDigits(std::string_view code) {
  if (code.size() != 3 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return {0, Error::InvalidArgument("--currency: \"" + std::string(code) +
                                      "\" is not a three-letter currency code such as EUR")};
  }
  for (const MinorUnit& m : kMinorUnits) {
    if (m.code == code) return {m.digits, {}};
  }
  // A well-formed but unlisted code is no error, so a mistyped code of three capitals passes with
  // two digits.
  return {2, {}};
}

Duration BilledDuration(Duration d, std::optional<Duration> step) {
  if (!step || step->nanoseconds() <= 0 || d.nanoseconds() <= 0) return d;
  const int64_t s = step->nanoseconds();
  // Rounds up by dividing first, because adding step - 1 to a very long duration could overflow.
  // 16 minutes in steps of 15 give 1 + 1 = 2 steps, so 30 minutes.
  const int64_t steps = d.nanoseconds() / s + (d.nanoseconds() % s != 0 ? 1 : 0);
  int64_t billed = 0;
  if (__builtin_mul_overflow(steps, s, &billed)) return Duration::Max();
  return Duration(billed);
}

Rate RateOf(const BillingOptions& billing, const std::vector<std::string>& tags) {
  // The outer loop runs over the rates, not the entry's tags, so the order of the --rate arguments
  // decides and the order of the tags has no effect.
  for (const auto& [tag, rate] : billing.tagRates) {
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return rate;
  }
  return billing.defaultRate.value_or(Rate{});
}

BillValue ValueOf(Duration d, Rate rate) {
  // Widened before multiplying: one hour at 85.50 is already 3.6e12 × 85.5e6, about 3.1e20, beyond
  // an int64.
  return static_cast<BillValue>(d.nanoseconds()) * rate.micros;
}

int64_t MinorUnits(BillValue value, int digits) {
  // value / (ns per hour × millionths per unit) units, in minor units.
  const BillValue perUnit = static_cast<BillValue>(platform::kHour.nanoseconds()) * kMicros;
  // The sign is set aside so that rounding up the magnitude means away from zero on both sides.
  const bool negative = value < 0;
  const BillValue magnitude = negative ? -value : value;
  const BillValue scale = pow10(digits);
  // Whole units and the remainder are scaled apart. 75 minutes at 100.50 is 125.625: whole is 125,
  // the rest gives 62 hundredths with exactly half left over, so minor becomes 12562 and then
  // 12563.
  const BillValue whole = magnitude / perUnit;
  const BillValue rest = magnitude % perUnit * scale;  // below 3.6e18 × 10^4
  BillValue minor = whole * scale + rest / perUnit;
  if (rest % perUnit * 2 >= perUnit) ++minor;
  return saturated(negative ? -minor : minor);
}

std::string AmountText(int64_t minor, int digits) {
  const bool negative = minor < 0;
  // Through unsigned, so that the smallest int64 has a magnitude too.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(minor) : static_cast<uint64_t>(minor);
  // The precondition is a small digit count that is not negative; with 2 digits the scale is 100,
  // and 12345 splits into 123 and 45.
  const uint64_t scale = static_cast<uint64_t>(pow10(digits));
  char buf[64];
  if (digits == 0) {
    std::snprintf(buf, sizeof buf, "%s%" PRIu64, negative ? "-" : "", magnitude);
  } else {
    // The fraction is padded with zeros to its full width, or 5 hundredths would read "0.5"
    // instead of "0.05".
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%0*" PRIu64, negative ? "-" : "",
                  magnitude / scale, digits, magnitude % scale);
  }
  return buf;
}

std::string RateText(Rate rate, int digits) {
  std::string text = AmountText(rate.micros, kRateDecimals);
  // Drop the zeros beyond the currency's own digits.
  const size_t dot = text.find('.');
  // The length below which no zero is dropped. "85.500000" with 2 digits keeps 2 + 1 + 2 = 5
  // characters, "85.50", while "85.125000" stops at its last nonzero digit.
  const size_t keep = dot + 1 + static_cast<size_t>(digits);
  while (text.size() > keep && text.back() == '0') text.pop_back();
  // With 0 digits a round rate has lost its decimals and ends in the bare point: "1000." becomes
  // "1000".
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace kavo::tools::report
