// The local zone's offsets come from spans found around earlier answers;
// they must be localtime_r's answers exactly, at and around every change,
// and follow the process's zone when it is set anew.
#include "platform/zone.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/testing/pin_zone.h"

namespace kavo::platform {
namespace {

TEST(ZoneTest, LocalOffsetsAreLocaltimesAtAndAroundEveryChange) {
  // Daylight saving by an hour, by half an hour, changes at odd times
  // of day, a zone that changed its standard offset, and one without
  // changes since long ago.
  for (const char* tz : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia",
                         "Asia/Kolkata", "America/Sao_Paulo"}) {
    SCOPED_TRACE(tz);
    testing::PinZone(tz);
    const Zone local = Zone::Local();
    std::mt19937_64 rng(7);
    int changes = 0;
    // Walk forward through fifty years some hours at a time, as a history
    // read in order does, checking the seconds around each change met.
    int64_t t = -86400LL * 365 * 5;
    int previous = local.lookup(t).offset;
    while (t < 86400LL * 365 * 45) {
      const int64_t before = t;
      t += 1 + static_cast<int64_t>(rng() % (6 * 3600));
      const int want = local.lookup(t).offset;
      ASSERT_EQ(local.offsetAt(t), want) << t;
      if (want != previous) {
        changes++;
        // The second of the change, and the seconds either side of it.
        int64_t same = before, other = t;
        while (other - same > 1) {
          const int64_t mid = same + (other - same) / 2;
          (local.lookup(mid).offset == previous ? same : other) = mid;
        }
        for (int64_t at = same - 2; at <= same + 3; at++) {
          ASSERT_EQ(local.offsetAt(at), local.lookup(at).offset) << at;
        }
      }
      previous = want;
    }
    // And instants in no order at all.
    for (int i = 0; i < 300; i++) {
      const int64_t at = static_cast<int64_t>(rng() % (86400ULL * 365 * 300)) - 86400LL * 365 * 150;
      ASSERT_EQ(local.offsetAt(at), local.lookup(at).offset) << at;
    }
    if (std::string(tz) != "Asia/Kolkata") {
      EXPECT_GT(changes, 0);
    }
  }
}

TEST(ZoneTest, LocalOffsetsFollowANewZone) {
  const int64_t summer = 1719835200;  // 2024-07-01T12:00:00Z
  testing::PinZone("Europe/Berlin");
  EXPECT_EQ(Zone::Local().offsetAt(summer), 7200);
  testing::PinZone("America/New_York");
  EXPECT_EQ(Zone::Local().offsetAt(summer), -4 * 3600);
  testing::PinZone("UTC");
  EXPECT_EQ(Zone::Local().offsetAt(summer), 0);
  testing::PinZone("Europe/Berlin");
  EXPECT_EQ(Zone::Local().offsetAt(summer + 1), 7200);
}

TEST(ZoneTest, FixedZonesKeepTheirNamesAndCompareByThem) {
  const Zone a = Zone::Fixed(-7 * 3600, "MST");
  const Zone b = Zone::Fixed(-7 * 3600, std::string("MS") + "T");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.fixedName(), "MST");
  EXPECT_EQ(a.lookup(0).abbreviation, "MST");
  EXPECT_EQ(a.offsetAt(0), -7 * 3600);
  EXPECT_FALSE(a == Zone::Fixed(-7 * 3600));
  EXPECT_FALSE(a == Zone::Fixed(-6 * 3600, "MST"));
  EXPECT_EQ(Zone::Fixed(3600).fixedName(), "");
  EXPECT_EQ(Zone::Fixed(3600).lookup(0).abbreviation, "");
}

}  // namespace
}  // namespace kavo::platform
