// The files installed beside kavo-report: its shell completion, run by the
// shells themselves, and its man page, rendered by groff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "cmd/testing/harness.h"

namespace kavo::tools::report {
namespace {

const std::string kSource = KAVO_SOURCE_DIR;

// The test's own PATH, handed on to the shells.
std::map<std::string, std::string> pathEnv() {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : ""}};
}

// `name` as found on PATH, or "" when it is not installed.
std::string findProgram(const std::string& name) {
  std::istringstream dirs(pathEnv()["PATH"]);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TEST(KavoReportCompletion, BashOffersOptionsValuesPeriodsAndTags) {
  const std::string bash = findProgram("bash");
  if (bash.empty()) GTEST_SKIP() << "bash not installed";
  const cmd::testing::ProcessResult r = cmd::testing::RunKavoBinary(
      bash, {kSource + "/completion/kavo-report_bash_test.sh", kSource}, pathEnv());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(KavoReportCompletion, ZshFunctionParses) {
  const std::string zsh = findProgram("zsh");
  if (zsh.empty()) GTEST_SKIP() << "zsh not installed";
  const cmd::testing::ProcessResult r =
      cmd::testing::RunKavoBinary(zsh, {"-n", kSource + "/completion/_kavo-report"}, pathEnv());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(KavoReportManPage, RendersWithoutWarnings) {
  const std::string groff = findProgram("groff");
  if (groff.empty()) GTEST_SKIP() << "groff not installed";
  std::map<std::string, std::string> env = pathEnv();
  env["LC_ALL"] = "C.UTF-8";
  const cmd::testing::ProcessResult r = cmd::testing::RunKavoBinary(
      groff, {"-man", "-Tutf8", "-ww", "-z", kSource + "/doc/kavo-report.1"}, env);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace kavo::tools::report
