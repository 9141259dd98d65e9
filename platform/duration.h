#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kavo::platform {

// A signed span of time, a whole count of nanoseconds (about +-292 years).
// Arithmetic on the raw count is the caller's business; the helpers below
// saturate where they say so.
class Duration {
 public:
  constexpr Duration() = default;
  constexpr explicit Duration(int64_t nanoseconds) : ns_(nanoseconds) {}

  static constexpr Duration Max() { return Duration(std::numeric_limits<int64_t>::max()); }
  static constexpr Duration Min() { return Duration(std::numeric_limits<int64_t>::min()); }

  constexpr int64_t nanoseconds() const { return ns_; }

  // The length in hours or minutes as a double: the whole units plus the
  // remaining nanoseconds divided by the unit (so no precision is lost to a
  // single huge division).
  double hours() const;
  double minutesFloat() const;

  // The canonical text: "0s" for zero; below one second the largest fitting
  // unit with a fraction ("1.5ms", "500ns", "2µs"); otherwise hours, minutes
  // and seconds, leading zero units left out, the seconds with the shortest
  // fraction ("1h30m0s", "1m0s", "15m0s", "1.5s", "-2m3.25s").
  std::string toString() const;

  // The multiple of `step` nearest to this duration; halfway cases go away
  // from zero. A step <= 0 returns the duration unchanged. A result that
  // would lie beyond Max() or Min() is Max() or Min().
  Duration round(Duration step) const;

  // Truncated toward zero to a multiple of `step` (unchanged for step <= 0).
  Duration truncate(Duration step) const;

  constexpr auto operator<=>(const Duration&) const = default;
  constexpr Duration operator-() const { return Duration(-ns_); }
  constexpr Duration operator+(Duration o) const { return Duration(ns_ + o.ns_); }
  constexpr Duration operator-(Duration o) const { return Duration(ns_ - o.ns_); }
  constexpr Duration& operator+=(Duration o) {
    ns_ += o.ns_;
    return *this;
  }
  constexpr Duration operator*(int64_t k) const { return Duration(ns_ * k); }

 private:
  int64_t ns_ = 0;
};

inline constexpr Duration kNanosecond{1};
inline constexpr Duration kMicrosecond{1'000};
inline constexpr Duration kMillisecond{1'000'000};
inline constexpr Duration kSecond{1'000'000'000};
inline constexpr Duration kMinute{60'000'000'000};
inline constexpr Duration kHour{3'600'000'000'000};

// Reads a duration text: an optional sign, then one or more pieces of a
// decimal number (digits, optionally a "." and more digits; at least one
// digit in all) directly followed by a unit, one of ns, us, µs (either the
// micro sign U+00B5 or the Greek mu U+03BC), ms, s, m, h. The lone text "0"
// is also accepted. Examples: "1m0s", "15m", "1h30m", "1.5h", "-2.5s".
// Errors (value 0), with `text` quoted:
//   time: invalid duration "<text>"             empty, malformed or overflow
//   time: missing unit in duration "<text>"     a number without a unit
//   time: unknown unit "<unit>" in duration "<text>"
[[nodiscard]] Result<Duration> parseDuration(std::string_view text);

// Hours as a decimal number, computed as H + (M - 60 * H) / 60 with
// H = dur.hours() and M = dur.minutesFloat(): the length in hours.
// 1h30m0s gives 1.5, 45m0s gives 0.75.
double DurationToDecimal(Duration dur);

// Writes d.toString().
std::ostream& operator<<(std::ostream& os, Duration d);

}  // namespace kavo::platform
