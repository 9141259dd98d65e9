/*
 * Runs the built program as a separate process and checks its exit codes, its output and a silent
 * standard error. Comparing it with the in-process harness shows that results obtained through the
 * harness hold for the real executable too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cmd/testing/harness.h"

namespace kavo::cmd {
namespace {

// The real binary, in a clean environment pointing into a temporary home.
class KavoBinaryTest : public ::testing::Test {
 protected:
  testing::ProcessResult Run(const std::vector<std::string>& args) {
    std::error_code ec;
    // Later runs in the same test find the directory in place; the error_code overload keeps
    // failures from throwing, and `ec` is not examined.
    std::filesystem::create_directory(home_.path() + "/config", ec);  // an existing config home
    const std::map<std::string, std::string> env = {
        {"HOME", home_.path()},
        {"XDG_CONFIG_HOME", home_.path() + "/config"},
        {"TZ", "UTC"},
    };
    return testing::RunKavoBinary(KAVO_BINARY, args, env);
  }
  testing::TempDir home_;
};

TEST_F(KavoBinaryTest, ExitCodesAndNothingOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"help"}, 0}, {{"help", "formats"}, 0}, {{"help", "x"}, 0}, {{"Status"}, 1},
      {{"STOP"}, 1}, {{"@1", "stop"}, 1},
  };
  // With an empty path, Run would try to create "/config" at the file system root.
  ASSERT_FALSE(home_.path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    testing::ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
  }
}

TEST_F(KavoBinaryTest, OutputMatchesTheInProcessRun) {
  // The first element names its type because the loop's braced list deduces its element type from
  // it; bare inner braces offer none.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help"}, {"help", "formats", "xyz"}, {"STOP"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    testing::Harness h;
    const int code = h.Run(args);
    testing::ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, code);
    EXPECT_EQ(r.out, h.out());
  }
  EXPECT_EQ(Run({"@1", "stop"}).out, "Unknown command\n");
}

}  // namespace
}  // namespace kavo::cmd
