/*
 * Prints, parses and rounds durations held as a signed 64-bit count of nanoseconds. Printing and
 * parsing work on an unsigned magnitude with the sign kept apart, because 2^63, the size of Min(),
 * does not fit int64_t. Limits are tested before the arithmetic that could pass them, so parsing
 * fails and rounding saturates instead of wrapping.
 */
#include "platform/duration.h"

#include <limits>
#include <ostream>

#include "platform/time_quote.h"

namespace kavo::platform {

namespace {

constexpr uint64_t kLimit = uint64_t(1) << 63;  // magnitude of Duration::Min()

Result<Duration> invalid(std::string_view orig) {
  return Fail<Duration>(Error::InvalidArgument("time: invalid duration " + QuoteText(orig)));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns 0 for an unknown unit; parseDuration must test for that before it divides by the result.
uint64_t unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1'000;
  if (unit == "ms") return 1'000'000;
  if (unit == "s") return 1'000'000'000;
  if (unit == "m") return 60'000'000'000;
  if (unit == "h") return 3'600'000'000'000;
  return 0;
}

// Appends `v` / 10^prec as digits, with the fraction's trailing zeros and a
// bare point left out.
void appendScaled(std::string& out, uint64_t v, int prec) {
  std::string frac;
  bool significant = false;
  // Digits come off the right end, so zeros are dropped until another digit appears: 1500000 with
  // prec 6 leaves "5" in frac and 1 in v, giving 1.5.
  for (int i = 0; i < prec; ++i) {
    const char digit = static_cast<char>('0' + v % 10);
    significant = significant || digit != '0';
    if (significant) frac.insert(frac.begin(), digit);
    v /= 10;
  }
  out += std::to_string(v);
  if (!frac.empty()) out += "." + frac;
}

}  // namespace

// Division truncates toward zero, so both parts carry the sign: -45 minutes is 0 whole hours plus
// -0.75.
double Duration::hours() const {
  const int64_t whole = ns_ / kHour.ns_;
  const int64_t rest = ns_ % kHour.ns_;
  return static_cast<double>(whole) + static_cast<double>(rest) / 3.6e12;
}

double Duration::minutesFloat() const {
  const int64_t whole = ns_ / kMinute.ns_;
  const int64_t rest = ns_ % kMinute.ns_;
  return static_cast<double>(whole) + static_cast<double>(rest) / 6e10;
}

std::string Duration::toString() const {
  if (ns_ == 0) return "0s";
  const bool neg = ns_ < 0;
  // Through unsigned so that Min() has a magnitude too.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns_) : static_cast<uint64_t>(ns_);
  std::string out = neg ? "-" : "";
  if (u < 1'000'000'000) {
    if (u < 1'000) {
      appendScaled(out, u, 0);
      out += "ns";
    } else if (u < 1'000'000) {
      appendScaled(out, u, 3);
      out += "\u00b5s";
    } else {
      appendScaled(out, u, 6);
      out += "ms";
    }
    return out;
  }
  const uint64_t total_seconds = u / 1'000'000'000;
  const uint64_t hours = total_seconds / 3600;
  const uint64_t minutes = total_seconds / 60 % 60;
  if (hours > 0) out += std::to_string(hours) + "h";
  // Once hours are written, zero minutes are too, as in 1h0m0.000000001s.
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  // The rest below a minute still holds whole seconds: 3250000000 prints as 3.25.
  appendScaled(out, u % 60'000'000'000, 9);
  out += "s";
  return out;
}

Duration Duration::round(Duration step) const {
  const int64_t m = step.ns_;
  if (m <= 0) return *this;
  // The remainder has the sign of ns_ and is smaller than m in size.
  int64_t r = ns_ % m;
  // r + r < m, computed in unsigned so that it cannot overflow.
  auto lessThanHalf = [m](int64_t x) {
    return static_cast<uint64_t>(x) + static_cast<uint64_t>(x) < static_cast<uint64_t>(m);
  };
  if (ns_ < 0) {
    r = -r;
    if (lessThanHalf(r)) return Duration(ns_ + r);
    // The limit is moved by the step instead of ns_, which could overflow. For -5370 and step 60,
    // r is 30, not less than half, so the result is -5400.
    if (ns_ >= std::numeric_limits<int64_t>::min() + (m - r)) return Duration(ns_ - (m - r));
    return Min();
  }
  if (lessThanHalf(r)) return Duration(ns_ - r);
  if (ns_ <= std::numeric_limits<int64_t>::max() - (m - r)) return Duration(ns_ + (m - r));
  return Max();
}

Duration Duration::truncate(Duration step) const {
  if (step.ns_ <= 0) return *this;
  // The remainder has the sign of ns_, so subtracting it moves toward zero and cannot overflow.
  return Duration(ns_ - ns_ % step.ns_);
}

Result<Duration> parseDuration(std::string_view text) {
  const std::string_view orig = text;
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is removed, so "-0" and "+0" pass too.
  if (s == "0") return Result<Duration>{Duration(0), {}};
  if (s.empty()) return invalid(orig);

  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return invalid(orig);
    // Whole part; more than 2^63 is an overflow.
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Keeps the next step within 64 bits: whole * 10 + 9 can then pass 2^63 by 1 at most, which
      // the test below catches.
      if (whole > (kLimit - 1) / 10) return invalid(orig);
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      if (whole > kLimit) return invalid(orig);
    }
    const bool had_whole = i > 0;
    s.remove_prefix(i);
    // Fraction: digits beyond what fits are not significant and ignored.
    uint64_t frac = 0;
    double scale = 1;
    bool had_frac = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      for (; j < s.size() && isDigit(s[j]); ++j) {
        // The loop runs on to skip the remaining digits, while frac and scale keep matching each
        // other.
        if (overflow) continue;
        if (frac > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const uint64_t next = frac * 10 + static_cast<uint64_t>(s[j] - '0');
        if (next > kLimit) {
          overflow = true;
          continue;
        }
        frac = next;
        scale *= 10;
      }
      had_frac = j > 0;
      s.remove_prefix(j);
    }
    if (!had_whole && !had_frac) return invalid(orig);

    // A unit runs up to the next digit or point, so a blank becomes part of it: "1 h" has the unit
    // " h".
    size_t k = 0;
    while (k < s.size() && s[k] != '.' && !isDigit(s[k])) ++k;
    if (k == 0)
      return Fail<Duration>(
          Error::InvalidArgument("time: missing unit in duration " + QuoteText(orig)));
    const std::string_view unit_text = s.substr(0, k);
    s.remove_prefix(k);
    const uint64_t unit = unitNanos(unit_text);
    if (unit == 0) {
      return Fail<Duration>(Error::InvalidArgument("time: unknown unit " + QuoteText(unit_text) +
                                                   " in duration " + QuoteText(orig)));
    }
    if (whole > kLimit / unit) return invalid(orig);
    uint64_t v = whole * unit;
    if (frac > 0) {
      // For 1.5h, frac is 5 and scale 10: 5 * 3.6e11 adds 30 minutes. The cast drops anything
      // below a nanosecond.
      v += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid(orig);
    }
    // total never exceeds kLimit, so this subtraction cannot wrap, while total + v might.
    if (v > kLimit - total) return invalid(orig);
    total += v;
  }
  // A magnitude of exactly 2^63 is valid only with a minus sign, where it becomes Min(); the next
  // line refuses it otherwise.
  if (neg) return Result<Duration>{Duration(static_cast<int64_t>(0 - total)), {}};
  if (total > kLimit - 1) return invalid(orig);
  return Result<Duration>{Duration(static_cast<int64_t>(total)), {}};
}

double DurationToDecimal(Duration dur) {
  const double h = dur.hours();
  const double m = dur.minutesFloat();
  // m is 60 * h apart from floating-point rounding, so the second term is only a tiny correction:
  // 1h30m gives 1.5 + 0 / 60.
  return h + (m - 60 * h) / 60;
}

std::ostream& operator<<(std::ostream& os, Duration d) { return os << d.toString(); }

}  // namespace kavo::platform
