// Billing through kavo-report's command line: the same billed hours and
// amounts in the text, CSV and JSON forms.
#include <gtest/gtest.h>

#include "tools/report/report_history_fixture.h"

namespace kavo::tools::report {
namespace {

using kavo::testing::Outcome;
using ReportBilledTest = ReportHistoryTest;

// The entries that start on Monday 1 April: 3:30 (work, projectx,
// meeting), 3:45 (work) and 2:45 (work, oncall), each billed by the started
// hour, the first at the meeting rate: 4 h x 120.50 + 4 h x 80 + 3 h x 80.
const Args kMonday = {"20240401-20240402", "--rate", "80",          "--rate", "meeting=120.5",
                      "--currency",        "EUR",    "--bill-step", "1h"};

TEST_F(ReportBilledTest, AmountsInEveryFormat) {
  EXPECT_EQ(report(kMonday), (Outcome{0,
                                      "2024/04/01 00:00 - 2024/04/02 00:00\n"
                                      "Tag       Hours   h:mm  Billed      EUR   Share\n"
                                      "work      10.00  10:00   11.00  1042.00  100.0%\n"
                                      "meeting    3.50   3:30    4.00   482.00   35.0%\n"
                                      "projectx   3.50   3:30    4.00   482.00   35.0%\n"
                                      "oncall     2.75   2:45    3.00   240.00   27.5%\n"
                                      "Total     10.00  10:00   11.00  1042.00\n"}));
  EXPECT_EQ(report(kMonday + Args{"--format", "csv", "--by", "day"}).out,
            "day,seconds,hours,hmm,top_tags,row,billed_seconds,amount\r\n"
            "2024-04-01,36000,10.00,10:00,work meeting projectx,day,39600,1042.00\r\n"
            "(total),36000,10.00,10:00,,total,39600,1042.00\r\n");
  const nlohmann::json j = json(kMonday);
  EXPECT_EQ(j["currency"], "EUR");
  EXPECT_EQ(j["rows"][0]["amount"], "1042.00");
  EXPECT_EQ(j["rows"][2]["billed_seconds"], 4 * 3600);
  EXPECT_EQ(j["total"]["amount"], "1042.00");
  // A step without a rate gives the billed hours alone.
  EXPECT_EQ(
      report({"20240401-20240402", "--bill-step", "1h", "--format", "csv", "--by", "day"}).out,
      "day,seconds,hours,hmm,top_tags,row,billed_seconds\r\n"
      "2024-04-01,36000,10.00,10:00,work meeting projectx,day,39600\r\n"
      "(total),36000,10.00,10:00,,total,39600\r\n");
}

TEST_F(ReportBilledTest, PeriodTotalsAddUpTheRowsAmounts) {
  // At 3 an hour, Tuesday's 20:30 is 1.025 and Wednesday's 4:07:20 is
  // 12.3666...: each day rounds once, and the total adds the days up.
  const Args args = {"--rate", "3", "--currency", "EUR", "--format", "csv"};
  EXPECT_EQ(report(args + Args{"--by", "day"}).out,
            "day,seconds,hours,hmm,top_tags,row,amount\r\n"
            "2024-03-31,3600,1.00,1:00,ops,day,3.00\r\n"
            "2024-04-01,36000,10.00,10:00,work meeting projectx,day,30.00\r\n"
            "2024-04-02,1230,0.35,0:21,\\-,day,1.03\r\n"
            "2024-04-03,14840,4.12,4:07,work,day,12.37\r\n"
            "(total),55670,15.47,15:28,,total,46.40\r\n");
  // Tag lines overlap, so their total counts each entry once and rounds
  // once: 15.4638... hours at 3.
  const std::string byTag = report(args).out;
  EXPECT_EQ(byTag.substr(byTag.rfind("(total)")), "(total),55670,15.47,15:28,,total,46.39\r\n");
  // Tag lines overlap; their total counts each entry once.
  EXPECT_EQ(
      report({"20240401-20240403", "--rate", "100", "--currency", "JPY", "--format", "csv"}).out,
      "tag,seconds,hours,hmm,share,row,amount\r\n"
      "work,36000,10.00,10:00,96.7,tag,1000\r\n"
      "meeting,12600,3.50,3:30,33.8,tag,350\r\n"
      "projectx,12600,3.50,3:30,33.8,tag,350\r\n"
      "oncall,9900,2.75,2:45,26.6,tag,275\r\n"
      "(no tag),1230,0.35,0:21,3.3,untagged,34\r\n"
      "(total),37230,10.35,10:21,,total,1034\r\n");
}

TEST_F(ReportBilledTest, ASplitEntryBillsItsRoundingWithItsLastPiece) {
  // 22:30 to 01:15 (2:45) bills 3 hours: 1:30 on Monday, and on Tuesday
  // its 1:15 with the quarter hour it was rounded up by.
  const nlohmann::json j =
      json({"20240401-20240403", "--by", "day", "--split", "--rate", "80", "--rate",
            "meeting=120.5", "--currency", "EUR", "--bill-step", "1h"});
  ASSERT_EQ(j["rows"].size(), 2u);
  EXPECT_EQ(j["rows"][0]["seconds"], 31500);  // 3:30 + 3:45 + 1:30
  EXPECT_EQ(j["rows"][0]["billed_seconds"], 34200);
  EXPECT_EQ(j["rows"][0]["amount"], "922.00");  // 4 h x 120.50 + 5:30 x 80
  EXPECT_EQ(j["rows"][1]["seconds"], 5730);     // 1:15 + 0:20:30
  EXPECT_EQ(j["rows"][1]["billed_seconds"], 9000);
  EXPECT_EQ(j["rows"][1]["amount"], "200.00");  // 1:30 + 1:00 at 80
  EXPECT_EQ(j["total"]["billed_seconds"], 43200);
  EXPECT_EQ(j["total"]["amount"], "1122.00");
}

}  // namespace
}  // namespace kavo::tools::report
