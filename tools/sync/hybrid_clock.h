#pragma once

#include <compare>
#include <cstdint>

namespace kavo::tools::sync {

// A hybrid logical clock reading: wall-clock milliseconds since 1970 and a
// counter for changes within one millisecond (or made while the wall
// clock lags behind a reading already seen). Readings order by both.
struct HybridClock {
  int64_t ms = 0;
  int64_t counter = 0;
  auto operator<=>(const HybridClock&) const = default;
};

// The largest readings accepted: the last millisecond of the year 9999,
// and a counter that a machine could not reach in a lifetime.
inline constexpr int64_t kMaxClockMs = 253402300799999;
inline constexpr int64_t kMaxClockCounter = 4294967295;

// The reading for a change made now: past `last` however far the wall
// clock (`wallMs`) lags behind it.
inline HybridClock Tick(const HybridClock& last, int64_t wallMs) {
  if (wallMs > last.ms) return HybridClock{wallMs, 0};
  return HybridClock{last.ms, last.counter + 1};
}

}  // namespace kavo::tools::sync
