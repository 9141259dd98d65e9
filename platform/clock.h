#pragma once

#include <utility>

#include "platform/duration.h"
#include "platform/time.h"

namespace kavo::platform {

// The source of the current time. Nothing outside platform/ reads the real
// clock; everything that needs "now" is handed a Clock.
class Clock {
 public:
  virtual ~Clock() = default;
  // The current instant. SystemClock shows it in the local zone.
  virtual Time now() const = 0;
};

// The real clock (CLOCK_REALTIME), in the local zone.
class SystemClock final : public Clock {
 public:
  Time now() const override;
};

// A clock that stands still until told otherwise, for tests.
class FixedClock final : public Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(Time t) : now_(std::move(t)) {}
  Time now() const override { return now_; }
  void set(Time t) { now_ = std::move(t); }
  void advance(Duration d) { now_ = now_.add(d); }

 private:
  Time now_;
};

}  // namespace kavo::platform
