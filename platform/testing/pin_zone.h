#pragma once

#include <cstdlib>
#include <ctime>

namespace kavo::platform::testing {

// Makes `tz` the process's local zone (TZ, then tzset), as Zone::Local
// reads it. Each test runs in a process of its own, so a test may pin any
// zone without restoring it.
inline void PinZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

}  // namespace kavo::platform::testing
