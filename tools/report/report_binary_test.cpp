// The installed kind of kavo-report: a real process with a piped standard
// output, its own clock and the environment it is given.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e_fixture.h"

namespace kavo::tools::report {
namespace {

// Entries are added through the kavo binary and read back by kavo-report, so the two processes
// share nothing but the stored files and the environment.
class KavoReportBinaryTest : public kavo::testing::KavoE2E {
 protected:
  cmd::testing::ProcessResult runReportBinary(const std::vector<std::string>& args) {
    return cmd::testing::RunKavoBinary(program(), args, binaryEnv("Europe/Berlin"));
  }

  // Built beside kavo.
  static std::string program() { return std::string(KAVO_BINARY_DIR) + "/kavo-report"; }
};

// Label and hours take 5 columns each and two blanks follow them, which leaves 68 of 80 for the
// longest bar. "call" has 2 of 10 hours: 0.2 * 68 * 8 = 108.8, rounded to 109 eighths, or 13 full
// blocks and five eighths. The total is 10 and not 12 because the entry with two tags counts once.
TEST_F(KavoReportBinaryTest, PipedChartHasNoColourAndEightyColumns) {
  ASSERT_EQ(runBinary({"add", "20240304 09:00-20240304 17:00", "+work"}).exit_code, 0);
  ASSERT_EQ(runBinary({"add", "20240305 09:00-20240305 11:00", "+work", "+call"}).exit_code, 0);
  const cmd::testing::ProcessResult r = runReportBinary({"--chart", "20240301-20240310"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "2024/03/01 00:00 - 2024/03/10 00:00\n"
            "work  10.00 ████████████████████████████████████████████████████████████████████\n"
            "call   2.00 █████████████▋\n"
            "Total 10.00\n");
}

TEST_F(KavoReportBinaryTest, HelpAndErrorsWithTheirExitCodes) {
  const cmd::testing::ProcessResult help = runReportBinary({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: kavo-report"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  // A refused value leaves standard output empty, so a pipe never receives half a report.
  const cmd::testing::ProcessResult bad = runReportBinary({"--by", "hour"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "kavo-report: --by: hour not in {day,month,tag,week}\n");
}

}  // namespace
}  // namespace kavo::tools::report
