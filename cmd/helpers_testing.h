#pragma once

// Test support for the argument helpers and renderings: an App over string
// streams, a fixed clock and an empty environment, with the accepted time
// formats installed, in a pinned local zone. Header-only, for tests.

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/app.h"
#include "cmd/testing/harness.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/pattern.h"
#include "platform/time.h"

namespace kavo::cmd::testing {

// Sets the process's local zone (each test runs in its own process).
inline void PinZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// Pins the zone when constructed: declare it before members whose
// construction reads local time.
struct ZonePin {
  explicit ZonePin(const char* tz) { PinZone(tz); }
};

// A local wall-clock reading.
inline platform::Time Local(int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return platform::Time::FromCalendar(y, mo, d, h, mi, s, 0, platform::Zone::Local());
}

struct TestApp {
  explicit TestApp(platform::Time now) : clock(now) {
    for (std::string_view text : platform::AcceptedFormats()) app.fuzzyFormats.emplace_back(text);
  }

  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  platform::FixedClock clock;
  platform::MapEnv env;
  Context ctx{in, out, err, clock, env};
  App app{ctx};
};

}  // namespace kavo::cmd::testing
