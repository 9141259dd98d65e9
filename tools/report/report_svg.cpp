/*
 * Draws a report as an SVG bar chart by appending markup to one string. Both public functions go
 * through chartSvg, where a standalone document differs from an embedded element in its
 * declaration, title texts and top margin. barsOf takes each bar's total from the tally and walks
 * the entries again for the tag shares; periodsOf decides which dates get a slot. Scale, slot
 * width and label spacing are worked out from those bars before they are drawn. The pattern ids
 * written by hatchPatterns are the ones fillOf refers to in bars and legend, so the two must
 * agree.
 */
#include "tools/report/report_svg.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "tools/report/html_text.h"
#include "tools/report/period_words.h"
#include "tools/report/report_rows.h"
#include "tools/report/report_table.h"
#include "tools/report/tag_colour.h"
#include "tools/report/text_width.h"

namespace kavo::tools::report {
namespace {

using platform::Duration;

// Sizes are in viewBox units. The margins leave 800 - 52 - 12 = 736 for the plot, just enough for
// three legend items of 245.
constexpr double kWidth = 800;
constexpr double kLeft = 52;
constexpr double kRight = 12;
constexpr double kPlotHeight = 220;
constexpr double kLegendItem = 245;
constexpr double kLegendRow = 20;
constexpr size_t kLegendLabel = 24;
constexpr size_t kMaxBars = 1000;
constexpr size_t kMaxLabels = 31;

// Sheet of the chart: text and lines follow the page's light or dark look.
constexpr const char* kStyle =
    "<style>"
    ".kavo-chart text{font:12px system-ui,sans-serif;fill:#222}"
    ".kavo-chart .title{font-size:16px;font-weight:600}"
    ".kavo-chart .grid{stroke:#000;stroke-opacity:.15}"
    ".kavo-chart .axis{stroke:#000;stroke-opacity:.5}"
    ".kavo-chart .tag{unicode-bidi:isolate}"
    "@media (prefers-color-scheme:dark){"
    ".kavo-chart text{fill:#ddd}"
    ".kavo-chart .grid{stroke:#fff;stroke-opacity:.2}"
    ".kavo-chart .axis{stroke:#fff;stroke-opacity:.6}}"
    "</style>";

std::string num(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", x);
  return buf;
}

// Months give "2024-04"; days and weeks give a full date, for a week that of its first day.
std::string dateKey(const Date& d, GroupBy by) {
  char buf[48];
  if (by == GroupBy::Month) {
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02d", d.year, d.month);
  } else {
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02d-%02d", d.year, d.month, d.day);
  }
  return buf;
}

// One bar: its period, the time of the period as the tables count it, and
// the hours of each tag (by the tag's place in v.tally.tags) for drawing.
struct Bar {
  Date first;
  Duration total;
  // An ordered map, so that the bars all stack their tags in the tally's order.
  std::map<size_t, double> hours;
};

struct Chart {
  std::vector<Bar> bars;
  std::string label;  // of the period lines, for the bars' titles
};

// The bars' periods: from the selection's first period to its last, and
// wide enough for every entry (one recorded in another zone may start on
// a date outside).
std::vector<Date> periodsOf(const ReportView& v, const std::map<Date, Bar>& filled) {
  std::vector<Date> periods;
  // With no entries and an open start there is no date to begin from. Past this check, first is
  // set by one of the branches below before it is dereferenced.
  if (filled.empty() && v.from.isZero()) return periods;
  std::optional<Date> first, last;
  if (!v.from.isZero()) first = PeriodOf(v.from.local().civil(), v.by, v.firstWeekday);
  // The selection's end is exclusive: an end at midnight ends the day before.
  last = PeriodOf(v.to.add(Duration(-1)).local().civil(), v.by, v.firstWeekday);
  if (!filled.empty()) {
    if (!first || filled.begin()->first < *first) first = filled.begin()->first;
    if (filled.rbegin()->first > *last) last = filled.rbegin()->first;
  }
  for (Date d = *first; d <= *last; d = NextPeriod(d, v.by)) {
    // Tested before the push, so 1000 bars still fit and the 1001st period switches to just the
    // dates that have entries.
    if (periods.size() == kMaxBars) {
      periods.clear();
      for (const auto& [date, bar] : filled) periods.push_back(date);
      return periods;
    }
    periods.push_back(d);
  }
  return periods;
}

std::vector<Bar> barsOf(const ReportView& v) {
  std::map<std::optional<std::string>, size_t> place;
  // Maps a tag to its index in the tally, by which the drawing code finds the tag's style again.
  for (size_t i = 0; i < v.tally.tags.size(); ++i) place[v.tally.tags[i].tag] = i;
  std::map<Date, Bar> filled;
  for (const PeriodTotal& p : v.tally.periods) filled[p.first] = Bar{p.first, p.total, {}};
  for (const StoredEntry& stored : v.entries) {
    const timeentries::TimeEntry& e = *stored.entry;
    const Duration d = CountedDuration(e, v.until);
    if (d.nanoseconds() <= 0) continue;
    // PeriodOf needs the grouping and first weekday the tally was made with, or the keys would not
    // meet. An entry whose period is not in the tally adds no segment.
    auto bar = filled.find(PeriodOf(e.GetStart().civil(), v.by, v.firstWeekday));
    if (bar == filled.end()) continue;
    const std::vector<std::string>& list = e.GetTags()->List();
    // The set drops a tag listed twice, which would otherwise take two shares: work, work, meeting
    // counts as two tags with half each.
    const std::set<std::string> tags(list.begin(), list.end());
    if (tags.empty()) {
      bar->second.hours[place[std::nullopt]] += d.hours();
      continue;
    }
    for (const std::string& t : tags) {
      // Shared out so that the segments add up to the entry's time: 3 hours tagged work and
      // meeting give 1.5 to each, while the tally's tag totals count 3 for both.
      bar->second.hours[place[t]] += d.hours() / static_cast<double>(tags.size());
    }
  }
  std::vector<Bar> bars;
  for (const Date& d : periodsOf(v, filled)) {
    auto it = filled.find(d);
    bars.push_back(it != filled.end() ? it->second : Bar{d, Duration(), {}});
  }
  return bars;
}

// Hours between gridlines: 1, 2, 5, 10, 20, 50, ... so that at most eight
// lines reach above `top`.
double gridStep(double top) {
  // The factors run 2, 2.5, 2 and repeat, which gives 1, 2, 5, 10, 20, 50. For 17 hours, 17 / 2 =
  // 8.5 is still over eight, so the step becomes 5.
  double step = 1;
  for (int i = 0; top / step > 8; ++i) step *= i % 3 == 1 ? 2.5 : 2;
  return step;
}

// The two lines of text under a bar; the second names the month (or year)
// where it changes.
std::pair<std::string, std::string> axisLabels(const ReportView& v, const Bar& bar,
                                               const Bar* before) {
  // `before` is null for the first label, which therefore names its month or year.
  const Date& d = bar.first;
  char buf[32];
  switch (v.by) {
    case GroupBy::Month:
      return {MonthAbbreviation(d.month),
              !before || before->first.year != d.year ? std::to_string(d.year) : ""};
    case GroupBy::Week:
      std::snprintf(buf, sizeof buf, "%02d/%02d", d.month, d.day);
      return {buf, !before || before->first.year != d.year ? std::to_string(d.year) : ""};
    default:
      return {std::to_string(d.day),
              !before || before->first.month != d.month ? MonthAbbreviation(d.month) : ""};
  }
}

std::string fillOf(const TagStyle& s) {
  return s.hatch != 0 ? "url(#kavo-hatch-" + std::to_string(s.index) + ")" : s.colour;
}

std::string hatchPatterns(const ReportView& v) {
  std::string defs;
  std::set<int> done;
  for (const TagTotal& t : v.tally.tags) {
    const TagStyle s = TagStyleOf(t.tag);
    // Tags may share a style index; one pattern for each index keeps the ids unique within the
    // chart. Plain colours need no pattern.
    if (s.hatch == 0 || !done.insert(s.index).second) continue;
    defs += "<pattern id=\"kavo-hatch-" + std::to_string(s.index) +
            "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
            "patternTransform=\"rotate(" +
            (s.hatch == 1 ? "45" : "-45") + ")\"><rect width=\"6\" height=\"6\" fill=\"" +
            s.colour + "\"/><rect width=\"2\" height=\"6\" fill=\"#fff\" fill-opacity=\".6\"/>" +
            "</pattern>";
  }
  return defs.empty() ? "" : "<defs>" + defs + "</defs>";
}

std::string barTitle(const ReportView& v, const Bar& bar) {
  // The same label as the period's table row.
  Tally one;
  // Only the date and the total matter here; billing and tags stay empty. front() relies on a row
  // coming back for the one period put in.
  one.periods.push_back({bar.first, bar.total, {}, 0, {}});
  const std::vector<Row> rows = RowsOf(one, v.by);
  return rows.front().label + ": " + HoursText(bar.total, v.step) + " h";
}

std::string legend(const ReportView& v, double top, size_t columns) {
  std::string out = "<g class=\"legend\">";
  for (size_t i = 0; i < v.tally.tags.size(); ++i) {
    const TagTotal& t = v.tally.tags[i];
    // Items fill row by row: with three columns, item 4 lands in column 1 of row 1, counting from
    // 0.
    const double x = kLeft + static_cast<double>(i % columns) * kLegendItem;
    const double y = top + static_cast<double>(i / columns) * kLegendRow;
    const std::string name = TagLabel(t);
    // The name is cut before it is escaped, so that an entity is not split and the escapes do not
    // count towards the width. The isolated tspan keeps a right-to-left tag from reordering the
    // hours after it.
    out += "<g><title>" + EscapeHtml(name) + ": " + HoursText(t.total, v.step) +
           " h</title><rect x=\"" + num(x) + "\" y=\"" + num(y) +
           "\" width=\"12\" height=\"12\" fill=\"" + fillOf(TagStyleOf(t.tag)) + "\"/><text x=\"" +
           num(x + 18) + "\" y=\"" + num(y + 10.5) + "\"><tspan class=\"tag\">" +
           EscapeHtml(FitWidth(name, kLegendLabel, "…")) + "</tspan> " +
           HoursText(t.total, v.step) + " h</text></g>";
  }
  return out + "</g>";
}

std::string chartSvg(const ReportView& v, bool standalone) {
  const std::vector<Bar> bars = barsOf(v);
  // 44 makes room for the title at 22 and the period line at 38, which the embedded chart lacks.
  const double plotTop = standalone ? 44 : 12;
  const double plotBottom = plotTop + kPlotHeight;
  const double plotWidth = kWidth - kLeft - kRight;
  const size_t columns = static_cast<size_t>(plotWidth / kLegendItem);
  // Leaves room for the two label lines, 15 and 29 below the plot.
  const double legendTop = plotBottom + 44;
  // Rounded up: seven tags in three columns take (7 + 2) / 3 = 3 rows, and no tags take none.
  const size_t legendRows = (v.tally.tags.size() + columns - 1) / columns;
  const double height = legendTop + static_cast<double>(legendRows) * kLegendRow + 4;

  std::string out;
  if (standalone) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"kavo-chart\" viewBox=\"0 0 " +
         num(kWidth) + " " + num(height) + "\" width=\"" + num(kWidth) + "\" height=\"" +
         num(height) + "\" role=\"img\" aria-label=\"" +
         EscapeHtml("Hours per " + std::string(GroupByName(v.by))) + "\">";
  out += kStyle;
  if (standalone) {
    out += "<title>" + EscapeHtml(v.title) + "</title><text class=\"title\" x=\"" + num(kLeft) +
           "\" y=\"22\">" + EscapeHtml(v.title) + "</text><text x=\"" + num(kLeft) +
           "\" y=\"38\">" + EscapeHtml(PeriodInWords(v.from, v.to)) + "</text>";
  }
  out += hatchPatterns(v);

  Duration longest;
  for (const Bar& b : bars) longest = std::max(longest, b.total);
  const double step = gridStep(std::max(longest.hours(), 1.0));
  // Rounds the axis up to a full step, 17 hours to 20. It is at least one step high, even without
  // any time, because yOf divides by it.
  const double top = std::max(1.0, std::ceil(longest.hours() / step)) * step;
  // SVG's y grows downwards, so more hours give a smaller y: with a top of 20, ten hours lie 110
  // above the bottom.
  const auto yOf = [&](double hours) { return plotBottom - hours / top * kPlotHeight; };
  // Drawn before the bars so that the lines lie behind them. Steps are whole hours, so the label
  // can drop the ".0" that num adds.
  for (double h = 0; h <= top + 1e-9; h += step) {
    out += "<line class=\"grid\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotWidth) +
           "\" y1=\"" + num(yOf(h)) + "\" y2=\"" + num(yOf(h)) + "\"/><text x=\"" + num(kLeft - 6) +
           "\" y=\"" + num(yOf(h) + 4) + "\" text-anchor=\"end\">" +
           num(h).substr(0, num(h).size() - 2) + " h</text>";
  }

  const double slot = bars.empty() ? plotWidth : plotWidth / static_cast<double>(bars.size());
  // A bar takes 72% of its slot but at least 1 unit, so that it stays visible: at 1000 bars a slot
  // is only 0.736 wide.
  const double barWidth = std::max(1.0, slot * 0.72);
  // Rounded up so that at most 31 labels appear: 31 bars label each one, 100 bars every fourth.
  // With no bars it is 0, but then the loop that divides by it does not run.
  const size_t labelEvery = (bars.size() + kMaxLabels - 1) / kMaxLabels;
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const double x = kLeft + static_cast<double>(i) * slot + (slot - barWidth) / 2;
    // A period without time draws no group but keeps its slot and its label.
    if (bar.total.nanoseconds() > 0) {
      out += "<g class=\"bar\" data-period=\"" + dateKey(bar.first, v.by) + "\" data-seconds=\"" +
             std::to_string(bar.total.nanoseconds() / platform::kSecond.nanoseconds()) +
             "\"><title>" + EscapeHtml(barTitle(v, bar)) + "</title>";
      // Hours stacked so far; a segment starts where the one before it ended.
      double below = 0;
      for (const auto& [place, hours] : bar.hours) {
        if (hours <= 0) continue;
        const double y = yOf(below + hours);
        out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(barWidth) +
               "\" height=\"" + num(yOf(below) - y) + "\" fill=\"" +
               fillOf(TagStyleOf(v.tally.tags[place].tag)) + "\"/>";
        below += hours;
      }
      out += "</g>";
    }
    if (i % labelEvery == 0) {
      // Compared with the last labelled bar, not the neighbour, so a month that changes at an
      // unlabelled bar is still named at the next label.
      const auto [first, second] =
          axisLabels(v, bar, i >= labelEvery ? &bars[i - labelEvery] : nullptr);
      const std::string cx = num(x + barWidth / 2);
      out += "<text x=\"" + cx + "\" y=\"" + num(plotBottom + 15) + "\" text-anchor=\"middle\">" +
             first + "</text>";
      if (!second.empty()) {
        out += "<text x=\"" + cx + "\" y=\"" + num(plotBottom + 29) + "\" text-anchor=\"middle\">" +
               second + "</text>";
      }
    }
  }
  // Drawn after the bars so that their lower edges do not cover the baseline.
  out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotWidth) +
         "\" y1=\"" + num(plotBottom) + "\" y2=\"" + num(plotBottom) + "\"/>";
  out += legend(v, legendTop, columns);
  return out + "</svg>";
}

}  // namespace

std::string SvgChartToString(const ReportView& v) { return chartSvg(v, true) + "\n"; }

std::string SvgChartElement(const ReportView& v) { return chartSvg(v, false); }

}  // namespace kavo::tools::report
