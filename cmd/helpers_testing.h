#pragma once

// Test support for the argument helpers and renderings: an App over string
// streams, a fixed clock and an empty environment, with the accepted time
// formats installed, in a pinned local zone. Header-only, for tests.

#include <sstream>
#include <string>
#include <vector>

#include "cmd/app.h"
#include "cmd/testing/harness.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"

namespace kavo::cmd::testing {

// Pins the zone when constructed: declare it before members whose
// construction reads local time.
struct ZonePin {
  explicit ZonePin(const char* tz) { PinZone(tz); }
};

// The timestamp text of `t`, or "" for the zero point in time, so tables of
// read arguments can write "no time" plainly.
inline std::string StampOrEmpty(const platform::Time& t) {
  return t.isZero() ? "" : platform::FormatTimestamp(t);
}

struct TestApp {
  explicit TestApp(platform::Time now) : clock(now) {
    app.fuzzyFormats = platform::CompileAcceptedFormats();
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
