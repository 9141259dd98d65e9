// kavo-report's HTML page and SVG chart, in-process: read back by a strict
// markup reader, every number held against the JSON report of the same
// selection, texts from the database escaped, a tag's colour kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/markup_check.h"
#include "tools/report/report_history_fixture.h"

namespace kavo::tools::report {
namespace {

using kavo::testing::Markup;
using kavo::testing::MarkupDocument;
using kavo::testing::ParseMarkup;
using Json = nlohmann::json;

using ReportPageTest = ReportHistoryTest;

// A default rate, a tag with its own rate, and rounding up per entry, so that the billed columns
// differ from the hours worked.
const Args kBilling = {"--rate",     "80",  "--rate",      "meeting=120.5",
                       "--currency", "EUR", "--bill-step", "15m"};

// The texts of the cells of a table row.
std::vector<std::string> cells(const MarkupDocument& d, size_t row) {
  // Takes the direct children in order, so an index into the result is a column number.
  std::vector<std::string> texts;
  for (size_t c : d[row].children) texts.push_back(d[c].text);
  return texts;
}

// strtod stops at the first character that does not belong to a number, so a unit behind the
// figure does no harm.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A JSON row's key as the page writes it: the tag ("" for none) or the period.
std::string keyOf(const Json& row, const std::string& by) {
  const Json& k = row.at(by);
  return k.is_null() ? "" : k.get<std::string>();
}

// page() hands the output to the strict reader. The cases include a selection with no entries,
// ":day +nothing", since the page and the chart must be well formed then too.
TEST_F(ReportPageTest, PageAndChartPassTheStrictReader) {
  const Args cases[] = {
      {"--format", "html"},
      {"--format", "html", "--entries", "--by", "week", ":year", "--all"},
      Args{"--format", "html", "--entries", "--by", "month", ":year"} + kBilling,
      {"--format", "html", ":day", "+nothing"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const MarkupDocument d = page(args);
    // Looked for inside head, because the inline chart has title elements of its own.
    EXPECT_EQ(d.all("title", d.all("head")[0]).size(), 1u);
  }
  for (const Args& args :
       {Args{"--format", "svg"}, Args{"--format", "svg", "--by", "week", ":year"},
        Args{"--format", "svg", ":day", "+nothing"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const MarkupDocument d = page(args, Markup::kSvg);
    EXPECT_EQ(d.all("svg").size(), 1u);
  }
  EXPECT_NE(report({"--format", "html", ":day", "+nothing"})
                .out.find("No entries in 2024/04/03 00:00 - 2024/04/04 00:00"),
            std::string::npos);
}

// Runs one selection as a page, as JSON by tag, as JSON by period and as SVG, and compares them
// figure by figure. The JSON report is the reference: a rounding or ordering change in one form
// alone fails here.
TEST_F(ReportPageTest, EveryNumberEqualsTheJsonReport) {
  struct Case {
    Args selection;
    // The period table's grouping has to be named even where the selection has no --by: the page
    // then shows days, though the JSON report would go by tag.
    std::string by;  // of the page's periods
  } cases[] = {
      {{}, "day"},
      {{":year", "--by", "week", "--all"}, "week"},
      {{":year", "--by", "month"}, "month"},
      {Args{":week"} + kBilling, "day"},
      {Args{":year", "--by", "week", "--week-start", "monday"} + kBilling, "week"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selection));
    const MarkupDocument d = page(c.selection + Args{"--format", "html", "--entries"});
    Args tagSelection;  // without --by
    // Drops --by and the value after it, so the two JSON runs below can each add their own: ":year
    // --by week --all" becomes ":year --all". The other options stay, billing included, so all
    // runs cover the same entries.
    for (size_t i = 0; i < c.selection.size(); ++i) {
      if (c.selection[i] == "--by") {
        ++i;
      } else {
        tagSelection.push_back(c.selection[i]);
      }
    }
    const Json byTag = json(tagSelection + Args{"--by", "tag"});
    const Json byPeriod = json(tagSelection + Args{"--by", c.by});
    // The JSON report has a currency just where it is priced, which is also when the page's extra
    // columns are checked.
    const bool billed = byTag.contains("currency");

    // Tags: key, seconds, hours, h:mm, share (and billed hours, amount).
    const std::vector<size_t> tagTable = d.withAttribute("table", "class", "by-tag");
    ASSERT_EQ(tagTable.size(), 1u);
    // Going through tbody leaves the heading and footer rows out, so row i here pairs with JSON
    // row i.
    const std::vector<size_t> tagRows = d.all("tr", d.all("tbody", tagTable[0])[0]);
    // The counts must agree before the loop uses one index for both lists.
    ASSERT_EQ(tagRows.size(), byTag["rows"].size());
    for (size_t i = 0; i < tagRows.size(); ++i) {
      const Json& row = byTag["rows"][i];
      const std::vector<std::string> t = cells(d, tagRows[i]);
      EXPECT_EQ(d[tagRows[i]].attributes.at("data-key"), keyOf(row, "tag"));
      EXPECT_EQ(d[tagRows[i]].attributes.at("data-seconds"),
                std::to_string(row["seconds"].get<int64_t>()));
      // Comparing doubles for equality works because both sides come from the same short decimal
      // text.
      EXPECT_EQ(number(t[1]), row["hours"].get<double>());
      EXPECT_EQ(t[2], row["hmm"]);
      EXPECT_EQ(number(t[3]), row["share"].get<double>());
      if (billed) {
        // Bills are in steps of 15 minutes, so the hours are multiples of 0.25 and the product is
        // exact: 0.25 * 3600 is 900.
        EXPECT_EQ(number(t[4]) * 3600, row["billed_seconds"].get<double>());
        EXPECT_EQ(t[5], row["amount"]);
      }
    }
    // Periods, and the total.
    const std::vector<size_t> periodTable = d.withAttribute("table", "class", "by-period");
    ASSERT_EQ(periodTable.size(), 1u);
    const std::vector<size_t> periodRows = d.all("tr", d.all("tbody", periodTable[0])[0]);
    ASSERT_EQ(periodRows.size(), byPeriod["rows"].size());
    for (size_t i = 0; i < periodRows.size(); ++i) {
      const Json& row = byPeriod["rows"][i];
      const std::vector<std::string> t = cells(d, periodRows[i]);
      EXPECT_EQ(d[periodRows[i]].attributes.at("data-key"), keyOf(row, c.by));
      EXPECT_EQ(d[periodRows[i]].attributes.at("data-seconds"),
                std::to_string(row["seconds"].get<int64_t>()));
      EXPECT_EQ(number(t[1]), row["hours"].get<double>());
      EXPECT_EQ(t[2], row["hmm"]);
      if (billed) {
        // The amount is one column further left than in the tag table, which has a share column.
        EXPECT_EQ(t[4], row["amount"]);
      }
    }
    const Json& total = byPeriod["total"];
    // Grouping must not change these totals. The amount is not in the list; it is compared with
    // the period report's total below.
    for (const char* k : {"seconds", "hours", "hmm", "entries"})
      EXPECT_EQ(byTag["total"][k], total[k]);
    // The footer's first row uses the same columns as the period rows above it.
    const std::vector<std::string> foot =
        cells(d, d.all("tr", d.all("tfoot", periodTable[0])[0])[0]);
    EXPECT_EQ(number(foot[1]), total["hours"].get<double>());
    EXPECT_EQ(foot[2], total["hmm"]);
    if (billed) {
      EXPECT_EQ(foot[4], total["amount"]);
    }
    // The first data element must be the one with the total in seconds, so its place in the page
    // matters.
    const std::vector<size_t> data = d.all("data");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(d[data[0]].attributes.at("value"), std::to_string(total["seconds"].get<int64_t>()));

    // The chart's bars and legend, in the page and alone.
    const MarkupDocument svg = page(c.selection + Args{"--format", "svg"}, Markup::kSvg);
    for (const MarkupDocument* chart : {&d, &svg}) {
      std::map<std::string, std::string> bars;
      // Bars are matched by period and not by position. Comparing whole maps also catches a bar
      // without a row and a row without a bar.
      for (size_t b : chart->withAttribute("g", "class", "bar")) {
        bars[chart->nodes[b].attributes.at("data-period")] =
            chart->nodes[b].attributes.at("data-seconds");
      }
      std::map<std::string, std::string> expected;
      for (const Json& row : byPeriod["rows"]) {
        expected[keyOf(row, c.by)] = std::to_string(row["seconds"].get<int64_t>());
      }
      EXPECT_EQ(bars, expected);
      const std::vector<size_t> legend = chart->withAttribute("g", "class", "legend");
      ASSERT_EQ(legend.size(), 1u);
      std::vector<std::string> titles;
      // A vector, unlike the map of bars, also fixes the order: the legend follows the tag rows.
      for (size_t t : chart->all("title", legend[0])) titles.push_back(chart->nodes[t].text);
      std::vector<std::string> expectedTitles;
      for (const Json& row : byTag["rows"]) {
        char hours[32];
        // JSON drops trailing zeros, so the two decimals are put back: 8.5 is expected as "8.50".
        std::snprintf(hours, sizeof hours, "%.2f", row["hours"].get<double>());
        expectedTitles.push_back(
            (row["tag"].is_null() ? "(no tag)" : row["tag"].get<std::string>()) + ": " + hours +
            " h");
      }
      EXPECT_EQ(titles, expectedTitles);
    }
  }
}

// Stores tags with markup, quotes, direction marks, a control character and a broken UTF-8 byte,
// and expects them back as plain text once the page is parsed.
TEST_F(ReportPageTest, TextsFromTheDatabaseShowAsTextNeverAsMarkup) {
  const std::string longTag = std::string(300, 'x') + "ü";
  const std::vector<std::string> hostile = {"<script>alert(1)</script>",
                                            "say \"hi\" & 'bye'",
                                            "\u202Eevil\u200F",
                                            longTag,
                                            "bell\x07",
                                            "bad\xff"};
  // One entry of one hour carries all six tags, so each is listed twice with --entries, and the
  // long tag's total is 1.00 h.
  finished(at(2024, 4, 3, 6, 0), at(2024, 4, 3, 7, 0), hostile);
  const Args args = {":day", "--title", "<b>Me & co</b>"};
  const MarkupDocument d = page(args + Args{"--format", "html", "--entries"});
  // The reader has undone the escaping, so equality means the title arrived as text; had it been
  // markup, a b element would have split it.
  EXPECT_EQ(d[d.all("h1")[0]].text, "<b>Me & co</b>");
  EXPECT_EQ(d[d.all("title")[0]].text, "<b>Me & co</b>");
  // A multiset, because the number of times a tag appears is what gets checked.
  std::multiset<std::string> isolated;
  for (size_t b : d.all("bdi")) isolated.insert(d[b].text);
  // Each tag in the tag table and in the entry's row, whole; what is not
  // text stands as U+FFFD.
  const std::vector<std::string> shown = {"<script>alert(1)</script>",
                                          "say \"hi\" & 'bye'",
                                          "\u202Eevil\u200F",
                                          longTag,
                                          "bell\uFFFD",
                                          "bad\uFFFD"};
  for (const std::string& tag : shown) EXPECT_EQ(isolated.count(tag), 2u) << tag;
  // A direction mark stays inside the element that isolates it.
  const std::string raw = report(args + Args{"--format", "html", "--entries"}).out;
  // Counts the override mark in the raw output, then the elements and attributes that hold it. A
  // mark standing anywhere else raises the first number and not the second.
  size_t marks = 0;
  for (size_t at = raw.find("\u202E"); at != std::string::npos; at = raw.find("\u202E", at + 1)) {
    ++marks;
  }
  size_t contained = 0;
  for (const char* holder : {"bdi", "tspan", "title"}) {
    // The comparison adds 0 or 1, so an element counts once however many marks its text has.
    for (size_t n : d.all(holder)) contained += d[n].text.find("\u202E") != std::string::npos;
  }
  for (const kavo::testing::MarkupNode& n : d.nodes) {  // data-key="..."
    for (const auto& [name, value] : n.attributes)
      contained += value.find("\u202E") != std::string::npos;
  }
  EXPECT_EQ(marks, contained);

  // The chart's legend cuts the long tag; its title keeps it whole.
  const MarkupDocument svg = page(args + Args{"--format", "svg"}, Markup::kSvg);
  // Guards the loop: without it the test would pass if the long tag were missing from the legend.
  bool cut = false;
  for (size_t t : svg.withAttribute("tspan", "class", "tag")) {
    if (svg[t].text.starts_with("xxxx")) {
      cut = true;
      // 23 letters and the ellipsis make 24 characters.
      EXPECT_EQ(svg[t].text, std::string(23, 'x') + "…");
    }
  }
  EXPECT_TRUE(cut);
  bool whole = false;
  // The title is compared by its beginning, with the tag uncut and the hour from the entry stored
  // above.
  for (size_t t : svg.all("title")) whole |= svg[t].text.starts_with(longTag + ": 1.00 h");
  EXPECT_TRUE(whole);
}

// The fill of a tag's swatch in a chart's legend, and the colour behind it
// when it is a pattern.
std::string legendFill(const MarkupDocument& d, const std::string& tag) {
  // Finds the legend entry by its title, "TAG: HOURS h". The colon is part of the match, so "work"
  // does not find a tag such as "workshop".
  for (size_t g : d.all("g", d.withAttribute("g", "class", "legend")[0])) {
    if (!d[d.all("title", g)[0]].text.starts_with(tag + ": ")) continue;
    std::string fill = d[d.all("rect", g)[0]].attributes.at("fill");
    if (fill.starts_with("url(#")) {
      // Cuts the five characters of "url(#" and the closing bracket: "url(#p1)" has 8 characters,
      // and the 2 from position 5 are "p1".
      const std::string id = fill.substr(5, fill.size() - 6);
      // The pattern's first rect gives the colour. The result reads like "url(#p1) #E69F00", so it
      // ends in the colour with or without a pattern.
      fill +=
          " " + d[d.all("rect", d.withAttribute("pattern", "id", id)[0])[0]].attributes.at("fill");
    }
    return fill;
  }
  return "";
}

// Compares one tag's fill across charts of different ranges and groupings, where its rank and its
// neighbours may differ. Pattern and colour must both stay the same, as legendFill returns them
// together.
TEST_F(ReportPageTest, ATagKeepsItsColourInEveryReport) {
  const MarkupDocument week = page({"--format", "svg"}, Markup::kSvg);
  const MarkupDocument year =
      page({"--format", "svg", ":year", "--all", "--by", "month"}, Markup::kSvg);
  const MarkupDocument day = page({"--format", "svg", ":day"}, Markup::kSvg);
  const std::set<std::string> palette = {"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                         "#0072B2", "#D55E00", "#CC79A7"};
  for (const char* tag : {"work", "ops", "meeting", "projectx"}) {
    SCOPED_TRACE(tag);
    const std::string fill = legendFill(week, tag);
    EXPECT_EQ(legendFill(year, tag), fill);
    // The last seven characters are the colour, "#" and six digits, also when a pattern's
    // reference stands before it.
    EXPECT_TRUE(palette.count(fill.substr(fill.size() - 7))) << fill;
  }
  EXPECT_EQ(legendFill(day, "work"), legendFill(week, "work"));
  // Time without a tag has a grey that is not in the palette, so it cannot be taken for a tag.
  EXPECT_EQ(legendFill(week, "(no tag)"), "#999999");
}

// Starts from a file that already has content, so leftovers of the old text would show in the
// comparison.
TEST_F(ReportPageTest, OutputGoesToAFileReplacedWhole) {
  const std::string path = homeFile("hours.html");
  writeHomeFile("hours.html", "an older page, longer than nothing at all");
  // With --output nothing may go to standard output, hence the empty text beside exit code 0.
  EXPECT_EQ(report({"--format", "html", "--output", path}), (kavo::testing::Outcome{0, ""}));
  EXPECT_EQ(platform::ReadFile(path).value, report({"--format", "html"}).out);
  // The home path is a directory, so it cannot be written as a file and the command must fail with
  // code 1.
  EXPECT_EQ(report({"--format", "csv", "--output", harness().home()}).code, 1);
  // rfind from position 0 tests for a prefix; the reason after the colon is left open, as it
  // depends on the system.
  EXPECT_EQ(lastErr().rfind("kavo-report: cannot write " + harness().home() + ": ", 0), 0u)
      << lastErr();
}

}  // namespace
}  // namespace kavo::tools::report
