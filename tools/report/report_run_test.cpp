// kavo-report end to end, in-process: a fixed history in Europe/Berlin
// around the spring change to summer time (Sunday 31 March 2024, 02:00
// becomes 03:00), the clock on Wednesday 3 April 2024 12:07:20, so that
// the default period, the current week, begins on Sunday 31 March.
#include "tools/report/report_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report_fixture.h"

namespace kavo::tools::report {
namespace {

using kavo::testing::Outcome;

// Each test starts from the entries made in the constructor and may add its own or change settings
// before it calls report(). Those of the current week sum to 15:27:50, or 55670 s: 1:00 on Sunday,
// 10:00 on Monday (3:30 + 3:45 + 2:45), 0:20:30 on Tuesday and 4:07:20 on Wednesday so far.
// Expected figures below follow from these, so changing one entry here alters many tests.
class KavoReportTest : public kavo::testing::ReportTest {
 protected:
  KavoReportTest() {
    setNow(2024, 4, 3, 12, 7, 20);
    // Last week: counts in :year and :month views only.
    finished(at(2024, 3, 30, 10, 0), at(2024, 3, 30, 11, 0), {"work"});
    // 01:30 +01:00 to 03:30 +02:00: one hour.
    finished(at(2024, 3, 31, 1, 30), at(2024, 3, 31, 3, 30), {"ops"});
    // Its 3:30 counts in full under each of the three tags, but once in the totals of the day and
    // of the report.
    finished(at(2024, 4, 1, 9, 0), at(2024, 4, 1, 12, 30), {"work", "projectx", "meeting"});
    finished(at(2024, 4, 1, 13, 15), at(2024, 4, 1, 17, 0), {"work"});
    // Across midnight: counts whole for Monday, the day it began.
    finished(at(2024, 4, 1, 22, 30), at(2024, 4, 2, 1, 15), {"work", "oncall"});
    finished(at(2024, 4, 2, 10, 0), at(2024, 4, 2, 10, 20, 30));  // no tags
    running(at(2024, 4, 3, 8, 0), {"work"});                      // 4:07:20 so far
    // Stays out of a report unless the selection asks for the archive or for all entries.
    archived(at(2024, 3, 28, 14, 0), at(2024, 3, 28, 15, 30), {"work", "admin"});
  }

  // Runs the report in-process on the harness's clock and environment, so a setting or variable
  // changed earlier in a test is in force here. The Outcome holds the exit code and standard
  // output; the error text is kept aside in lastErr_ and replaced by the next call, so check
  // lastErr() before running another report.
  Outcome report(const std::vector<std::string>& args, Terminal terminal = {}) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cmd::Context ctx{in, out, err, harness().clock(), harness().env()};
    // Braces evaluate their items from left to right, so out.str() is read after runReport has
    // written to it. Arguments in parentheses would not promise that order.
    Outcome o{runReport(args, ctx, terminal), out.str()};
    lastErr_ = err.str();
    return o;
  }
  const std::string& lastErr() const { return lastErr_; }

 private:
  std::string lastErr_;
};

TEST_F(KavoReportTest, ByTagIsTheDefaultOverTheCurrentWeek) {
  // Shares are of the entries' own total, so they add up to more than 100%
  // where entries carry several tags; the total counts each entry once.
  const std::string expected =
      "2024/03/31 00:00 - 2024/04/07 00:00\n"
      "Tag       Hours   h:mm  Share\n"
      "work      14.12  14:07  91.3%\n"
      "meeting    3.50   3:30  22.6%\n"
      "projectx   3.50   3:30  22.6%\n"
      "oncall     2.75   2:45  17.8%\n"
      "ops        1.00   1:00   6.5%\n"
      "(no tag)   0.35   0:21   2.2%\n"
      "Total     15.47  15:28\n";
  // Hours are rounded, but shares are not taken from the rounded figures. The untagged 20:30
  // rounds up to 0:21, or 0.35 hours, while its share is 1230 / 55670 = 2.2%; 21 of 928 rounded
  // minutes would print 2.3%.
  EXPECT_EQ(report({}), (Outcome{0, expected}));
  EXPECT_EQ(report({"--by", "tag", ":week"}), (Outcome{0, expected}));
  EXPECT_EQ(lastErr(), "");
}

TEST_F(KavoReportTest, ByDayShowsEachDaysHoursAndTopThreeTags) {
  // Monday has four tags, and oncall with 2.75 falls outside the top three. meeting and projectx
  // are equal at 3.50 and stand in name order. The day's 10.00 counts each entry once, so it is
  // less than the sum of its tags.
  EXPECT_EQ(report({"--by", "day"}),
            (Outcome{0,
                     "2024/03/31 00:00 - 2024/04/07 00:00\n"
                     "Day             Hours   h:mm  Top tags\n"
                     "Sun 2024/03/31   1.00   1:00  ops 1.00\n"
                     "Mon 2024/04/01  10.00  10:00  work 10.00, meeting 3.50, projectx 3.50\n"
                     "Tue 2024/04/02   0.35   0:21  (no tag) 0.35\n"
                     "Wed 2024/04/03   4.12   4:07  work 4.12\n"
                     "Total           15.47  15:28\n"}));
}

TEST_F(KavoReportTest, ByWeekAndByMonthOverTheYear) {
  // Only weeks with entries get a line, although the range is the whole year. The week that begins
  // on 31 March takes in that Sunday's hour of ops.
  EXPECT_EQ(report({"--by", "week", ":year"}),
            (Outcome{0,
                     "2024/01/01 00:00 - 2025/01/01 00:00\n"
                     "Week                Hours   h:mm  Top tags\n"
                     "2024/03/24 - 03/30   1.00   1:00  work 1.00\n"
                     "2024/03/31 - 04/06  15.47  15:28  work 14.12, meeting 3.50, projectx 3.50\n"
                     "Total               16.47  16:28\n"}));
  // By month the same hour of ops falls to March, next to the hour of work on the 30th. April
  // keeps 15:27:50 - 1:00 = 14:27:50, which rounds to 14:28 and prints as 14.47.
  EXPECT_EQ(report({"--by", "month", ":year"}),
            (Outcome{0,
                     "2024/01/01 00:00 - 2025/01/01 00:00\n"
                     "Month    Hours   h:mm  Top tags\n"
                     "2024/03   2.00   2:00  ops 1.00, work 1.00\n"
                     "2024/04  14.47  14:28  work 14.12, meeting 3.50, projectx 3.50\n"
                     "Total    16.47  16:28\n"}));
}

TEST_F(KavoReportTest, CategoriesAndTagsNarrowAsListsWordsDo) {
  EXPECT_EQ(report({"--archive", ":year"}),
            (Outcome{0,
                     "2024/01/01 00:00 - 2025/01/01 00:00 (archive)\n"
                     "Tag    Hours  h:mm   Share\n"
                     "admin   1.50  1:30  100.0%\n"
                     "work    1.50  1:30  100.0%\n"
                     "Total   1.50  1:30\n"}));
  // list's own word for the archive means the same.
  EXPECT_EQ(report({"arch", ":year"}).out, report({"--archive", ":year"}).out);
  // The tag picks whole entries, so their other tags still show: March is the 1:00 of the 30th
  // plus the archived 1:30, whose admin tag appears as well. The ops and untagged entries drop out
  // of the totals.
  EXPECT_EQ(report({"--all", ":year", "+work", "--by", "month"}),
            (Outcome{0,
                     "2024/01/01 00:00 - 2025/01/01 00:00 (all entries)\n"
                     "Month    Hours   h:mm  Top tags\n"
                     "2024/03   2.50   2:30  work 2.50, admin 1.50\n"
                     "2024/04  14.12  14:07  work 14.12, meeting 3.50, projectx 3.50\n"
                     "Total    16.62  16:37\n"}));
  // A tag alone keeps the default period.
  EXPECT_EQ(report({"+oncall"}), (Outcome{0,
                                          "2024/03/31 00:00 - 2024/04/07 00:00\n"
                                          "Tag     Hours  h:mm   Share\n"
                                          "oncall   2.75  2:45  100.0%\n"
                                          "work     2.75  2:45  100.0%\n"
                                          "Total    2.75  2:45\n"}));
  // A selection that matches nothing is not a mistake: one line takes the place of the table and
  // the exit code stays 0.
  EXPECT_EQ(report({":day", "+nothing"}),
            (Outcome{0, "No entries in 2024/04/03 00:00 - 2024/04/04 00:00\n"}));
}

TEST_F(KavoReportTest, ARunningEntryBelongsToThePeriodOfItsStartAndCountsUpToNow) {
  // Running since 08:00: not in a period that ended before it began, and
  // whole up to now in one that holds its start, as a finished entry
  // counts whole there.
  EXPECT_EQ(report({"--format", "csv", "20240402-20240403"}).out,
            "tag,seconds,hours,hmm,share,row\r\n"
            "(no tag),1230,0.35,0:21,100.0,untagged\r\n"
            "(total),1230,0.35,0:21,,total\r\n");
  // The range ends at 10:00, two hours into the entry, yet the whole 4:07:20 up to the clock's
  // time counts: 4 * 3600 + 7 * 60 + 20 = 14840 s.
  EXPECT_EQ(report({"--format", "csv", "20240403-20240403 10:00"}).out,
            "tag,seconds,hours,hmm,share,row\r\n"
            "work,14840,4.12,4:07,100.0,tag\r\n"
            "(total),14840,4.12,4:07,,total\r\n");
}

TEST_F(KavoReportTest, ATagTwiceOnOneEntryCountsOnce) {
  // Adding the hour once per listed tag would give dup 7200 s and a share of 200.0.
  finished(at(2024, 4, 3, 6, 0), at(2024, 4, 3, 7, 0), {"dup", "dup"});
  EXPECT_EQ(report({"--format", "csv", ":day", "+dup"}).out,
            "tag,seconds,hours,hmm,share,row\r\n"
            "dup,3600,1.00,1:00,100.0,tag\r\n"
            "(total),3600,1.00,1:00,,total\r\n");
}

TEST_F(KavoReportTest, RoundsWithTheRoundtoSetting) {
  // Each figure is rounded on its own from the exact sum, to the nearest quarter of an hour: work
  // 14:07:20 goes down to 14:00, the untagged 0:20:30 down to 0:15 and the total 15:27:50 up to
  // 15:30. The shares stay as they were with the default step, since they come from the unrounded
  // durations.
  runOk({"config", "roundto=15m"});
  EXPECT_EQ(report({}).out,
            "2024/03/31 00:00 - 2024/04/07 00:00\n"
            "Tag       Hours   h:mm  Share\n"
            "work      14.00  14:00  91.3%\n"
            "meeting    3.50   3:30  22.6%\n"
            "projectx   3.50   3:30  22.6%\n"
            "oncall     2.75   2:45  17.8%\n"
            "ops        1.00   1:00   6.5%\n"
            "(no tag)   0.25   0:15   2.2%\n"
            "Total     15.50  15:30\n");
}

TEST_F(KavoReportTest, CsvForScripts) {
  // The seconds column is exact while hours and hmm are rounded: 1230 s is 0.3417 hours, but
  // prints as 0.35 because it is first rounded to 21 minutes. The row column tells the untagged
  // and total records from those of tags, and the total has an empty share. Records end in CRLF.
  EXPECT_EQ(report({"--format", "csv"}), (Outcome{0,
                                                  "tag,seconds,hours,hmm,share,row\r\n"
                                                  "work,50840,14.12,14:07,91.3,tag\r\n"
                                                  "meeting,12600,3.50,3:30,22.6,tag\r\n"
                                                  "projectx,12600,3.50,3:30,22.6,tag\r\n"
                                                  "oncall,9900,2.75,2:45,17.8,tag\r\n"
                                                  "ops,3600,1.00,1:00,6.5,tag\r\n"
                                                  "(no tag),1230,0.35,0:21,2.2,untagged\r\n"
                                                  "(total),55670,15.47,15:28,,total\r\n"}));
  // The top tags share one field, separated by spaces and without their hours. An entry with no
  // tag shows there as a backslash and a hyphen, not as the "(no tag)" of the text table.
  EXPECT_EQ(report({"--format", "csv", "--by", "day"}),
            (Outcome{0,
                     "day,seconds,hours,hmm,top_tags,row\r\n"
                     "2024-03-31,3600,1.00,1:00,ops,day\r\n"
                     "2024-04-01,36000,10.00,10:00,work meeting projectx,day\r\n"
                     "2024-04-02,1230,0.35,0:21,\\-,day\r\n"
                     "2024-04-03,14840,4.12,4:07,work,day\r\n"
                     "(total),55670,15.47,15:28,,total\r\n"}));
}

TEST_F(KavoReportTest, CsvQuotesTagsWithCommasAndQuotes) {
  // A field with a comma or a quote is put in quotes, and a quote inside it is doubled. Both tags
  // sit on one entry, so its 3600 s count once in the total: 14840 + 3600 = 18440.
  finished(at(2024, 4, 3, 6, 0), at(2024, 4, 3, 7, 0), {"a,b", "say \"hi\""});
  const std::string csv = report({"--format", "csv", ":day"}).out;
  EXPECT_EQ(csv,
            "tag,seconds,hours,hmm,share,row\r\n"
            "work,14840,4.12,4:07,80.5,tag\r\n"
            "\"a,b\",3600,1.00,1:00,19.5,tag\r\n"
            "\"say \"\"hi\"\"\",3600,1.00,1:00,19.5,tag\r\n"
            "(total),18440,5.12,5:07,,total\r\n");
}

TEST_F(KavoReportTest, JsonForScripts) {
  // The whole text is compared, so the order of the keys, the indentation and the final newline
  // are fixed too. Times carry the zone's offset, +02:00 after the change to summer time, and
  // hours are numbers rounded as in the table.
  EXPECT_EQ(report({"--format", "json", ":day"}), (Outcome{0, R"({
  "from": "2024-04-03T00:00:00+02:00",
  "to": "2024-04-04T00:00:00+02:00",
  "categories": [
    "current",
    "recent"
  ],
  "by": "tag",
  "rows": [
    {
      "tag": "work",
      "seconds": 14840,
      "hours": 4.12,
      "hmm": "4:07",
      "share": 100.0
    }
  ],
  "total": {
    "seconds": 14840,
    "hours": 4.12,
    "hmm": "4:07",
    "entries": 1
  }
}
)"}));
  EXPECT_EQ(report({"--format", "json", "--by", "day", "2024-04-02"}).code,
            1);  // no range: a mistake
  // The entry from 22:30 to 01:15 started on the 1st: it counts whole.
  const std::string byDay = report({"--format", "json", "--by", "day", "20240401-20240402"}).out;
  // Three entries began on the 1st: 3:30, 3:45 and 2:45 make the 36000 s. Each top tag brings its
  // own seconds and hours; work is on all three entries and so equals the day.
  EXPECT_EQ(byDay, R"({
  "from": "2024-04-01T00:00:00+02:00",
  "to": "2024-04-02T00:00:00+02:00",
  "categories": [
    "current",
    "recent"
  ],
  "by": "day",
  "rows": [
    {
      "day": "2024-04-01",
      "seconds": 36000,
      "hours": 10.0,
      "hmm": "10:00",
      "top_tags": [
        {
          "tag": "work",
          "seconds": 36000,
          "hours": 10.0
        },
        {
          "tag": "meeting",
          "seconds": 12600,
          "hours": 3.5
        },
        {
          "tag": "projectx",
          "seconds": 12600,
          "hours": 3.5
        }
      ]
    }
  ],
  "total": {
    "seconds": 36000,
    "hours": 10.0,
    "hmm": "10:00",
    "entries": 3
  }
}
)");
}

// kavo list's day headers, "2024/04/01 ( 10.00 )", by day.
std::map<std::string, double> listDayTotals(const std::string& listed) {
  // The keys are rewritten from 2024/04/01 to 2024-04-01, the form of the report's CSV, so that
  // the two maps can be compared directly.
  std::map<std::string, double> totals;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    // The length is tested first, because line[4] and substr(10, 3) need a line that long. The
    // number begins at index 13, after the date's ten characters and the three of " ( "; strtod
    // skips leading blanks and stops before the closing bracket.
    if (line.size() > 13 && line[4] == '/' && line.substr(10, 3) == " ( ") {
      totals[line.substr(0, 4) + "-" + line.substr(5, 2) + "-" + line.substr(8, 2)] =
          std::strtod(line.c_str() + 13, nullptr);
    }
  }
  return totals;
}

// The report's day records, "2024-04-01,36000,10.00,...", by day, and
// its total.
std::map<std::string, double> reportDayTotals(const std::string& csv, double& total) {
  // Splitting at plain commas is enough here: the day, seconds and hours come first and contain
  // none, so a quoted field of tags further on is never reached. total keeps the caller's value if
  // there is no "(total)" record.
  std::map<std::string, double> totals;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const size_t a = line.find(',');
    const size_t b = line.find(',', a + 1);
    // The hours begin after the second comma, and strtod stops at the third.
    const double hours = std::strtod(line.c_str() + b + 1, nullptr);
    if (line.starts_with("(total)")) {
      total = hours;
    } else {
      totals[line.substr(0, a)] = hours;
    }
  }
  return totals;
}

TEST_F(KavoReportTest, TotalsAgreeWithKavoListToTheRoundingStep) {
  // The steps include one coarser than some of the days, 1h against the 0:20:30 of Tuesday, and
  // one that is no whole number of minutes, 7m30s.
  for (const char* step : {"1m", "15m", "1h", "7m30s"}) {
    SCOPED_TRACE(step);
    runOk({"config", std::string("roundto=") + step});
    for (const char* period : {":week", ":month", ":year"}) {
      SCOPED_TRACE(period);
      const std::map<std::string, double> listed = listDayTotals(run({"list", period}).out);
      // A negative start value cannot pass for a real total, so a missing "(total)" record fails
      // the comparison below.
      double total = -1;
      const std::map<std::string, double> reported =
          reportDayTotals(report({"--by", "day", "--format", "csv", period}).out, total);
      // Each day rounds the same sum with the same step.
      EXPECT_EQ(reported, listed);
      // The total rounds once, the days each: they differ by at most half
      // a step per day.
      double sum = 0;
      // With 15m, the four days of the week round to 1.00, 10.00, 0.25 and 4.00, which sum to
      // 15.25, while the total rounds 15:27:50 to 15.50. The gap of 0.25 is within 4 * 0.125 =
      // 0.5.
      for (const auto& [day, hours] : listed) sum += hours;
      const double halfStep = platform::parseDuration(step).value.hours() / 2;
      // The added 0.005 is half a unit of the last printed decimal, as both sides are read back
      // from text with two decimals.
      EXPECT_LE(std::abs(total - sum), halfStep * static_cast<double>(listed.size()) + 0.005);
      // Two empty maps would be equal, so the test also asks that the list had days to compare.
      EXPECT_FALSE(listed.empty());
    }
  }
}

// Whether no line of `text` is wider than `columns`, escapes not counted.
::testing::AssertionResult fitsIn(const std::string& text, size_t columns) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Counts one column for each character, not for each byte. That suits the plain labels and
    // bars it is used on; a wide character such as 日 would count as one column instead of two.
    size_t width = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\033') {
        // Jumps to the "m" that closes a colour sequence, and the loop then steps past it. If
        // there is none, the rest of the line is not counted.
        i = line.find('m', i);
        if (i == std::string::npos) break;
      } else if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so the three
        // bytes of a block count once.
        ++width;
      }
    }
    if (width > columns) return ::testing::AssertionFailure() << width << " columns: " << line;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(KavoReportTest, ChartAtFortyAndAHundredAndTwentyColumns) {
  // Both coloured charts must be made before NO_COLOR is set below, since the environment stays
  // changed for the later calls.
  const std::string at40 = report({"--chart"}, Terminal{true, 40}).out;
  const std::string at120 = report({"--chart"}, Terminal{true, 120}).out;
  harness().env().set("NO_COLOR", "1");
  // The longest row fills what the labels and hours leave: 40 - 8 - 1 - 5 - 1 = 25 columns. The
  // others scale to it in eighths of a column: meeting is 12600 / 50840 * 25 = 6.2, drawn as six
  // full blocks and a quarter.
  EXPECT_EQ(report({"--chart"}, Terminal{true, 40}).out,
            "2024/03/31 00:00 - 2024/04/07 00:00\n"
            "work     14.12 █████████████████████████\n"
            "meeting   3.50 ██████▎\n"
            "projectx  3.50 ██████▎\n"
            "oncall    2.75 ████▉\n"
            "ops       1.00 █▊\n"
            "(no tag)  0.35 ▋\n"
            "Total    15.47\n");
  EXPECT_EQ(report({"--chart"}, Terminal{true, 120}).out,
            "2024/03/31 00:00 - 2024/04/07 00:00\n"
            "work     14.12 ███████████████████████████████████████████████████████████████████"
            "██████████████████████████████████████\n"
            "meeting   3.50 ██████████████████████████\n"
            "projectx  3.50 ██████████████████████████\n"
            "oncall    2.75 ████████████████████▌\n"
            "ops       1.00 ███████▍\n"
            "(no tag)  0.35 ██▌\n"
            "Total    15.47\n");
  // On a terminal, without NO_COLOR, the same bars in colour.
  EXPECT_NE(at40.find("\033[32m██████▎\033[0m\n"), std::string::npos) << at40;
  EXPECT_TRUE(fitsIn(at40, 40));
  EXPECT_TRUE(fitsIn(at120, 120));
}

TEST_F(KavoReportTest, PipedChartIsEightyColumnsWithoutColour) {
  // No variable turns the colours off here; the output not being a terminal is enough. Labels of
  // 14 columns leave 59 for the bars.
  EXPECT_EQ(report({"--chart", "--by", "day"}, Terminal{false, 80}).out,
            "2024/03/31 00:00 - 2024/04/07 00:00\n"
            "Sun 2024/03/31  1.00 █████▉\n"
            "Mon 2024/04/01 10.00 ███████████████████████████████████████████████████████████\n"
            "Tue 2024/04/02  0.35 ██\n"
            "Wed 2024/04/03  4.12 ████████████████████████▍\n"
            "Total          15.47\n");
  // The ASCII bars have whole columns only, rounded to the nearest: of 19 columns Sunday gets 1.9,
  // drawn as 2, and Tuesday 0.65, drawn as 1.
  EXPECT_EQ(report({"--chart", "--ascii", "--by", "day"}, Terminal{false, 40}).out,
            "2024/03/31 00:00 - 2024/04/07 00:00\n"
            "Sun 2024/03/31  1.00 ##\n"
            "Mon 2024/04/01 10.00 ###################\n"
            "Tue 2024/04/02  0.35 #\n"
            "Wed 2024/04/03  4.12 ########\n"
            "Total          15.47\n");
  // A terminal this time, so that TERM alone has to keep the escapes out.
  harness().env().set("TERM", "dumb");
  EXPECT_EQ(report({"--chart"}, Terminal{true, 80}).out.find('\033'), std::string::npos);
}

TEST_F(KavoReportTest, ChartCutsLongLabelsToKeepItsBars) {
  finished(at(2024, 4, 3, 6, 0), at(2024, 4, 3, 7, 0),
           {"a-very-long-tag-name-for-a-client-project-ümlaut"});
  // The label is cut to 24 columns with the ellipsis counted in, which leaves 40 - 24 - 1 - 4 - 1
  // = 10 for the bars.
  EXPECT_EQ(report({"--chart", ":day"}, Terminal{false, 40}).out,
            "2024/04/03 00:00 - 2024/04/04 00:00\n"
            "work                     4.12 ██████████\n"
            "a-very-long-tag-name-fo… 1.00 ██▍\n"
            "Total                    5.12\n");
}

TEST_F(KavoReportTest, WideCharactersMarksAndControlCharactersLineUp) {
  finished(at(2024, 4, 3, 0, 0), at(2024, 4, 3, 1, 0), {"日本語"});
  finished(at(2024, 4, 3, 1, 0), at(2024, 4, 3, 2, 0), {"cafe\u0301"});  // e and a combining acute
  finished(at(2024, 4, 3, 2, 0), at(2024, 4, 3, 2, 30), {"a\tb"});
  // The tag holds a real colour sequence. It has to come out as visible text, or it would colour
  // the terminal and break the column widths.
  finished(at(2024, 4, 3, 2, 30), at(2024, 4, 3, 3, 0), {"\x1b[31mred"});
  finished(at(2024, 4, 3, 3, 0), at(2024, 4, 3, 3, 15), {"x\u0085\x7f"});
  // Wide characters take two columns, the combining mark none; control
  // characters are shown escaped.
  EXPECT_EQ(report({":day"}).out,
            "2024/04/03 00:00 - 2024/04/04 00:00\n"
            "Tag          Hours  h:mm  Share\n"
            "work          4.12  4:07  55.9%\n"
            "cafe\u0301          1.00  1:00  13.6%\n"
            "日本語        1.00  1:00  13.6%\n"
            "\\x1b[31mred   0.50  0:30   6.8%\n"
            "a\\tb          0.50  0:30   6.8%\n"
            "x\\u0085\\x7f   0.25  0:15   3.4%\n"
            "Total         7.37  7:22\n");
  // This chart goes to a terminal, so without NO_COLOR the expected text would need colour
  // escapes.
  harness().env().set("NO_COLOR", "1");
  EXPECT_EQ(report({":day", "--chart"}, Terminal{true, 40}).out,
            "2024/04/03 00:00 - 2024/04/04 00:00\n"
            "work        4.12 ███████████████████████\n"
            "cafe\u0301        1.00 █████▋\n"
            "日本語      1.00 █████▋\n"
            "\\x1b[31mred 0.50 ██▊\n"
            "a\\tb        0.50 ██▊\n"
            "x\\u0085\\x7f 0.25 █▍\n"
            "Total       7.37\n");
  // A wide label is cut on a character, within its columns.
  finished(at(2024, 4, 3, 3, 15), at(2024, 4, 3, 3, 30), {"日本語日本語日本語日本語"});
  // At 30 columns the label gets 14. Six wide characters and the ellipsis take 13; a seventh would
  // need two more columns, so a blank fills the last one.
  const std::string cut = report({":day", "--chart"}, Terminal{true, 30}).out;
  EXPECT_NE(cut.find("\n日本語日本語…  0.25 ▋\n"), std::string::npos) << cut;
}

TEST_F(KavoReportTest, MistakesGiveOneErrorLineAndExitCodeOne) {
  // Arguments and the exact error line they must give. The lists of allowed words are part of the
  // text, in alphabetical order, so a new format or grouping changes the expected line as well.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--by", "year"}, "kavo-report: --by: year not in {day,month,tag,week}\n"},
      {{"--format", "xml"}, "kavo-report: --format: xml not in {csv,html,json,svg,text}\n"},
      {{"--title", "x"}, "kavo-report: --title needs --format html or svg\n"},
      {{"--entries", "--format", "svg"}, "kavo-report: --entries needs --format html\n"},
      {{"--week-start", "friday"}, "kavo-report: --week-start: friday not in {monday,sunday}\n"},
      {{"--rate", "80"}, "kavo-report: --rate needs --currency CODE\n"},
      {{"--currency", "EUR"}, "kavo-report: --currency needs --rate\n"},
      {{"--rate", "80", "--currency", "euro"},
       "kavo-report: --currency: \"euro\" is not a three-letter currency code such as EUR\n"},
      {{"--rate", "8,50", "--currency", "EUR"},
       "kavo-report: --rate: cannot read \"8,50\" (AMOUNT, AMOUNT/h or TAG=AMOUNT)\n"},
      {{"--rate", "=5", "--currency", "EUR"},
       "kavo-report: --rate: cannot read \"=5\" (AMOUNT, AMOUNT/h or TAG=AMOUNT)\n"},
      {{"--rate", "1", "--rate", "2/h", "--currency", "EUR"},
       "kavo-report: --rate: the default rate is given twice\n"},
      {{"--rate", "a=1", "--rate", "a=2", "--currency", "EUR"},
       "kavo-report: --rate: the rate of a is given twice\n"},
      {{"--bill-step", "0s"},
       "kavo-report: --bill-step: \"0s\" is not a positive duration such as 15m\n"},
      {{"--ascii"}, "kavo-report: --ascii requires --chart\n"},
      {{"--chart", "--format", "json"},
       "kavo-report: --chart draws text only: leave out --format json\n"},
      {{"--archive", "--all"}, "kavo-report: --archive excludes --all\n"},
      {{"--colour"}, "kavo-report: unknown option --colour\n"},
      {{":weak"}, "kavo-report: unknown selection word \":weak\"\n"},
      {{"today"}, "kavo-report: unknown selection word \"today\"\n"},
      {{"2024-04-01"}, "kavo-report: cannot read the range \"2024-04-01\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Standard output must stay empty, so that a script never takes part of a report for a whole
    // one.
    EXPECT_EQ(report(c.args), (Outcome{1, ""}));
    EXPECT_EQ(lastErr(), c.err);
  }
}

TEST_F(KavoReportTest, ADatabaseThatCannotBeOpenedEndsWithExitCodeOne) {
  resetHome();
  // A directory where the main database file belongs.
  mkdir(configDir().c_str(), 0755);
  // Opening a directory as the database file fails at start-up, which writes the reason itself.
  // runReport then returns 1 without a message of its own, hence the single line expected below.
  mkdir((configDir() + "/kavo.db").c_str(), 0755);
  EXPECT_EQ(report({}), (Outcome{1, ""}));
  EXPECT_EQ(lastErr(), "kavo-report: read " + configDir() + "/kavo.db: is a directory\n");
}

TEST_F(KavoReportTest, HelpGoesToStandardOutput) {
  const Outcome o = report({"--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("Usage: kavo-report [selection] [OPTIONS]"), std::string::npos) << o.out;
  // Only the presence of each name is checked, so the help text can be reworded without touching
  // this test.
  for (const char* option :
       {"--by", "--chart", "--ascii", "--format", "--archive", "--all", "--output", "--title",
        "--entries", "--week-start", "--rate", "--currency", "--bill-step"}) {
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(lastErr(), "");
}

}  // namespace
}  // namespace kavo::tools::report
