/*
 * Checks the real clock against bounds from std::time, and that the fixed clock moves only when
 * told.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kavo::platform {
namespace {

TEST(ClockTest, SystemClockIsNowInTheLocalZone) {
  // The exact instant cannot be predicted, so two readings bracket it.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const Time now = SystemClock().now();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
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
