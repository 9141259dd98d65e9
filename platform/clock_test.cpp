#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kavo::platform {
namespace {

// time() reads the coarse clock, which can lag a second behind the one
// SystemClock reads; compare against the same clock.
int64_t RealtimeSeconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

TEST(ClockTest, SystemClockIsNowInTheLocalZone) {
  const int64_t before = RealtimeSeconds();
  const Time now = SystemClock().now();
  const int64_t after = RealtimeSeconds();
  EXPECT_TRUE(now.zone().isLocal());
  EXPECT_GE(now.unixSeconds(), before);
  EXPECT_LE(now.unixSeconds(), after);
}

TEST(ClockTest, FixedClockStandsStillUntilMoved) {
  const Time start = Time::FromCalendar(2024, 3, 5, 14, 0);
  FixedClock clock(start);
  // Read through the base class, so moves made on clock must show here.
  const Clock& seen = clock;
  EXPECT_EQ(seen.now(), start);
  EXPECT_EQ(seen.now(), start);
  clock.advance(kMinute * 5);
  EXPECT_EQ(seen.now().minute(), 5);
  clock.set(Time());
  EXPECT_TRUE(seen.now().isZero());
}

}  // namespace
}  // namespace kavo::platform
