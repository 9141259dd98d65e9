#include "platform/error.h"

#include <gtest/gtest.h>

namespace kavo::platform {
namespace {

TEST(ErrorTest, EmptyIsSuccessAndMessageIsKept) {
  Error none;
  EXPECT_TRUE(none.ok());
  EXPECT_FALSE(static_cast<bool>(none));
  Error failed("tx closed");
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(static_cast<bool>(failed));
  EXPECT_EQ(failed.message(), "tx closed");
  // An empty message is still a failure: success is the absence of an error.
  EXPECT_FALSE(Error("").ok());
}

TEST(ErrorTest, FailGivesDefaultValue) {
  Result<int> r = Fail<int>("bad");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.err.message(), "bad");
  Result<std::string> good{"x", {}};
  EXPECT_TRUE(good.ok());
}

}  // namespace
}  // namespace kavo::platform
