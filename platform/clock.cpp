/*
 * One clock reading supplies both seconds and nanoseconds, so they belong together.
 */
#include "platform/clock.h"

#include <ctime>

namespace kavo::platform {

Time SystemClock::now() const {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time::FromUnix(ts.tv_sec, ts.tv_nsec, Zone::Local());
}

}  // namespace kavo::platform
