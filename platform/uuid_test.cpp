/*
 * Makes 200 UUIDs and checks the length, hyphens, digits and fixed bits of each, and that none
 * repeats.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace kavo::platform {
namespace {

TEST(UuidTest, VersionFourTextForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const Result<std::string> r = NewUUID();
    ASSERT_TRUE(r.ok()) << r.err.message();
    const std::string& u = r.value;
    ASSERT_EQ(u.size(), 36u) << u;
    for (size_t k = 0; k < u.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(u[k], '-') << u;
      } else {
        EXPECT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
      }
    }
    EXPECT_EQ(u[14], '4') << u;                                          // version
    // The top bits 10 leave two free bits in this digit, so it is 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;  // variant 10xx
    seen.insert(u);
  }
  // A set drops duplicates, so a repeat would lower the count.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace kavo::platform
