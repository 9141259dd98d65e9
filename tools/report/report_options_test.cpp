/*
 * Checks parseReportOptions by itself, with no database or report behind it. A table of command
 * lines covers grouping, format, flags and selection words, and a second test mixes the billing,
 * page and output options with words in between. Both expect success and compare the fields of the
 * returned options.
 */
#include "tools/report/report_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kavo::tools::report {
namespace {

TEST(ReportOptions, ReadsOptionsAndKeepsSelectionWordsInOrder) {
  // The first case, no arguments at all, pins the defaults; the others name just what differs from
  // them. Words must come back in the order given, without the options that stood between them.
  struct Case {
    std::vector<std::string> args;
    GroupBy by;
    Format format;
    bool chart, ascii, archive, all;
    std::vector<std::string> words;
  } cases[] = {
      {{}, GroupBy::Tag, Format::Text, false, false, false, false, {}},
      {{":month", "--by", "week", "+work"},
       GroupBy::Week,
       Format::Text,
       false,
       false,
       false,
       false,
       {":month", "+work"}},
      {{"--by=month", "--format", "csv", "--all"},
       GroupBy::Month,
       Format::Csv,
       false,
       false,
       false,
       true,
       {}},
      {{"--chart", "--ascii", "--archive", ":year"},
       GroupBy::Tag,
       Format::Text,
       true,
       true,
       true,
       false,
       {":year"}},
      // A range with an open start looks like an option, and stays a word.
      {{"-12:00", "--format", "json"},
       GroupBy::Tag,
       Format::Json,
       false,
       false,
       false,
       false,
       {"-12:00"}},
      {{"--", "9:00-12:00"},
       GroupBy::Tag,
       Format::Text,
       false,
       false,
       false,
       false,
       {"9:00-12:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream help;
    platform::Result<ParsedOptions> parsed = parseReportOptions(c.args, help);
    // A failed parse ends the test here, since the options would be empty and the checks below
    // would only repeat the failure.
    ASSERT_TRUE(parsed.err.ok()) << parsed.err.message();
    const ReportOptions& o = parsed.value.options;
    EXPECT_FALSE(parsed.value.helpShown);
    EXPECT_EQ(o.by, c.by);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.chart, c.chart);
    EXPECT_EQ(o.ascii, c.ascii);
    EXPECT_EQ(o.archive, c.archive);
    EXPECT_EQ(o.all, c.all);
    EXPECT_EQ(o.words, c.words);
    // Nothing may be written to the help stream unless help was asked for.
    EXPECT_EQ(help.str(), "");
  }
}

TEST(ReportOptions, ReadsThePagesAndBillingOptions) {
  std::ostringstream help;
  platform::Result<ParsedOptions> parsed =
      parseReportOptions({"--rate", "80", ":week", "--rate", "meeting=120.5/h", "+work",
                          "--currency", "JPY", "--bill-step", "15m", "--format", "html", "--title",
                          "", "--entries", "--week-start", "monday", "--output", "page.html"},
                         help);
  ASSERT_TRUE(parsed.err.ok()) << parsed.err.message();
  const ReportOptions& o = parsed.value.options;
  // ":week" and "+work" each follow a --rate value, so this shows that --rate takes one value and
  // leaves the next argument alone.
  EXPECT_EQ(o.words, (std::vector<std::string>{":week", "+work"}));
  // Rates are held in millionths of the currency's unit: 80 becomes 80'000'000 and 120.5 becomes
  // 120'500'000, with or without "/h".
  EXPECT_EQ(o.billing.defaultRate, Rate{80'000'000});
  // The rate without a tag is the default and does not appear in this list.
  ASSERT_EQ(o.billing.tagRates.size(), 1u);
  EXPECT_EQ(o.billing.tagRates[0], (std::pair<std::string, Rate>{"meeting", Rate{120'500'000}}));
  EXPECT_EQ(o.billing.currency, "JPY");
  EXPECT_EQ(o.billing.step, platform::kMinute * 15);
  EXPECT_EQ(o.format, Format::Html);
  EXPECT_EQ(o.title, "");  // given, though empty
  EXPECT_TRUE(o.entries);
  EXPECT_EQ(o.firstWeekday, 1);
  EXPECT_EQ(o.output, "page.html");
}

}  // namespace
}  // namespace kavo::tools::report
