/*
 * Checks that an Error's state, message and kind survive copying, moving and wrapping in a Result,
 * and that operating system failures get the right kind. The first tests build errors by hand; the
 * last takes them from SystemError and from a real failed read. Messages are compared in full
 * because users see them, while kinds are asked through the code.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/syscall.h"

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

TEST(ErrorTest, CopiesAreIndependentFailures) {
  const Error held = Error::Busy("held by another");
  Error copied = held;
  Error assigned;
  assigned = held;
  // Copy construction and assignment onto an empty Error take separate paths, so both results are
  // checked beside the source.
  const Error* all[] = {&held, &copied, &assigned};
  for (const Error* e : all) {
    EXPECT_TRUE(e->IsBusy());
    EXPECT_EQ(e->message(), "held by another");
  }
  // Assigning success drops this copy's own failure and leaves the source's in place.
  copied = Error();
  EXPECT_TRUE(copied.ok());
  EXPECT_EQ(copied.message(), "");
  EXPECT_EQ(copied.code(), ErrorCode::kOther);
  EXPECT_EQ(held.message(), "held by another");
  Error moved = std::move(assigned);
  EXPECT_TRUE(moved.IsBusy());
}

TEST(ErrorTest, FailGivesDefaultValue) {
  Result<int> r = Fail<int>("bad");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.err.message(), "bad");
  // Success rests on err alone; the value plays no part in ok().
  Result<std::string> good{"x", {}};
  EXPECT_TRUE(good.ok());
}

TEST(ErrorTest, CodeTravelsBesideTheUnchangedMessage) {
  EXPECT_EQ(Error("plain").code(), ErrorCode::kOther);
  const Error missing = Error::NotFound("Couldn't find bucket recent");
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_FALSE(missing.IsDamaged());
  EXPECT_EQ(missing.message(), "Couldn't find bucket recent");
  EXPECT_TRUE(Error::Damaged("x").IsDamaged());
  EXPECT_TRUE(Error::Busy("x").IsBusy());
  EXPECT_TRUE(Error::IO("x").IsIO());
  EXPECT_TRUE(Error::InvalidArgument("x").IsInvalidArgument());
  // Success has no kind, whatever it was built from.
  EXPECT_FALSE(Error().IsNotFound());
  Result<int> failed = Fail<int>(Error::NotFound("gone"));
  EXPECT_TRUE(failed.err.IsNotFound());
  EXPECT_EQ(failed.value, 0);
}

TEST(ErrorTest, SystemErrorsAreNotFoundOrIO) {
  const Error missing = SystemError("open", "/x", ENOENT);
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.message(), "open /x: no such file or directory");
  EXPECT_TRUE(SystemError("open", "/x", EACCES).IsIO());
  // The directory itself is absent, so the open fails with ENOENT, as for a missing file.
  auto read = ReadFile("/nonexistent-dir/f");
  EXPECT_TRUE(read.err.IsNotFound()) << read.err.message();
}

}  // namespace
}  // namespace kavo::platform
