/*
 * Checks the compact UTC form in both directions with the local zone pinned to Europe/Berlin, then
 * the error text for malformed input.
 */
#include "tools/common/compact_time.h"

#include <gtest/gtest.h>

#include "platform/testing/pin_zone.h"
#include "platform/timestamp.h"

namespace kavo::tools {
namespace {

TEST(CompactTime, ReadsAndWritesTimewarriorsUtcFormInTheLocalZone) {
  platform::testing::PinZone("Europe/Berlin");
  auto t = ParseCompactUtc("20240305T084500Z");
  ASSERT_TRUE(t.ok()) << t.err.message();
  EXPECT_EQ(platform::FormatTimestamp(t.value), "2024-03-05T09:45:00+01:00");
  EXPECT_EQ(FormatCompactUtc(t.value), "20240305T084500Z");
  // 01:30 at +05:30 is 20:00 UTC on the day before, so the date and the month change as well.
  EXPECT_EQ(FormatCompactUtc(platform::ParseTimestamp("2024-07-01T01:30:00+05:30").value),
            "20240630T200000Z");

  // Besides wrong shapes, these hold hour 25, 29 February of a non-leap year, a letter among the
  // digits, year 0 and second 60.
  for (const char* bad :
       {"", "20240305T084500", "2024-03-05T08:45:00Z", "20240229T250000Z", "20230229T080000Z",
        "2024030ST084500Z", "00000305T084500Z", "20240305T084560Z", "20240305X084500Z"}) {
    SCOPED_TRACE(bad);
    auto r = ParseCompactUtc(bad);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.err.message(), std::string("not a time of the form YYYYMMDDThhmmssZ: ") + bad);
  }
  EXPECT_TRUE(ParseCompactUtc("20240229T235959Z").ok());
}

}  // namespace
}  // namespace kavo::tools
