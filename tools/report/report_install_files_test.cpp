// The files installed beside kavo-report: its shell completion, run by the
// shells themselves, and its man page, rendered by groff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "cmd/testing/harness.h"

namespace kavo::tools::report {
namespace {

const std::string kSource = KAVO_SOURCE_DIR;
const std::map<std::string, std::string> kEnv = {{"PATH", "/usr/bin:/bin"}};

TEST(KavoReportCompletion, BashOffersOptionsValuesPeriodsAndTags) {
  const cmd::testing::ProcessResult r = cmd::testing::RunKavoBinary(
      "/bin/bash", {kSource + "/completion/kavo-report_bash_test.sh", kSource}, kEnv);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(KavoReportCompletion, ZshFunctionParses) {
  const std::string zsh = "/usr/bin/zsh";
  if (access(zsh.c_str(), X_OK) != 0) GTEST_SKIP() << "zsh not installed";
  const cmd::testing::ProcessResult r =
      cmd::testing::RunKavoBinary(zsh, {"-n", kSource + "/completion/_kavo-report"}, kEnv);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(KavoReportManPage, RendersWithoutWarnings) {
  const std::string groff = "/usr/bin/groff";
  if (access(groff.c_str(), X_OK) != 0) GTEST_SKIP() << "groff not installed";
  std::map<std::string, std::string> env = kEnv;
  env["LC_ALL"] = "C.UTF-8";
  const cmd::testing::ProcessResult r = cmd::testing::RunKavoBinary(
      groff, {"-man", "-Tutf8", "-ww", "-z", kSource + "/doc/kavo-report.1"}, env);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kavo::tools::report
