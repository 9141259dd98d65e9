// A companion that waits for kavo's lock says so once, after a second, and
// goes on waiting; kavo itself waits in silence.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "cmd/testing/harness.h"
#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

class LockWaitTest : public testing::CompanionTest {};

TEST_F(LockWaitTest, ACompanionNamesTheFileItWaitsFor) {
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 30), {"work"});
  const std::string db = configDir() + "/kavo.db";
  const std::string notice = "waiting for " + db + ": another kavo program holds it\n";
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {std::string(KAVO_BINARY_DIR) + "/kavo-export", {}, notice},
      {std::string(KAVO_BINARY_DIR) + "/kavo-check", {}, notice},  // a shared lock
      {KAVO_BINARY, {"list"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const int held = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a running kavo command holds it
    std::thread release([held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      ::close(held);
    });
    const auto r = cmd::testing::RunKavoBinary(c.program, c.args, binaryEnv("UTC"));
    release.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_GE(r.took, std::chrono::milliseconds(1300)) << "it waited for the lock";
  }
}

}  // namespace
}  // namespace kavo::tools
