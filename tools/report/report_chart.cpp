/*
 * Draws a report as lines of label, hours and bar for a terminal. ChartToString goes over the rows
 * twice: first to measure the labels, the hours and the longest row, then to write lines with
 * those widths. BarText scales each bar against the longest row, not against the total, so the
 * longest one fills the space left.
 */
#include "tools/report/report_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/report/report_table.h"
#include "tools/report/text_width.h"

namespace kavo::tools::report {
namespace {

using platform::Duration;

// One to seven eighths of a cell, left-aligned blocks.
const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr const char* kFull = "█";
constexpr size_t kMinBar = 10;
constexpr size_t kMaxLabel = 40;
constexpr const char* kColourOn = "\033[32m";
constexpr const char* kColourOff = "\033[0m";

}  // namespace

std::string BarText(Duration part, Duration whole, int width, bool ascii) {
  if (part.nanoseconds() <= 0 || whole.nanoseconds() <= 0 || width <= 0) return "";
  // Bars are counted in the smallest piece that can be drawn: an eighth of a cell, or a whole cell
  // in ascii.
  const int perCell = ascii ? 1 : 8;
  const double share = std::min(
      1.0, static_cast<double>(part.nanoseconds()) / static_cast<double>(whole.nanoseconds()));
  // A third of the longest row in 10 columns is 26.67 eighths, rounded to 27: three full blocks
  // and a block of three eighths.
  int64_t units = std::llround(share * width * perCell);
  // Keeps a very short but positive part visible where rounding gave 0.
  units = std::max<int64_t>(units, 1);
  std::string bar;
  for (int64_t i = 0; i < units / perCell; ++i) bar += ascii ? "#" : kFull;
  if (!ascii) bar += kEighths[units % 8];
  return bar;
}

std::string ChartToString(const ReportView& v, const ChartStyle& style) {
  if (v.tally.entries == 0) return NoEntriesText(v);
  const char* ellipsis = style.ascii ? "~" : "…";
  size_t labelW = DisplayWidth("Total");
  size_t hoursW = HoursText(v.tally.total, v.step).size();
  Duration longest;
  std::vector<std::string> labels;
  for (const Row& r : v.rows) {
    labels.push_back(ShownText(r.label));
    labelW = std::max(labelW, DisplayWidth(labels.back()));
    hoursW = std::max(hoursW, HoursText(r.total, v.step).size());
    longest = std::max(longest, r.total);
  }
  // Raised to at least 1 before the cast, as a negative width would become a huge unsigned number.
  const size_t columns = static_cast<size_t>(std::max(style.columns, 1));
  // What is left for labels after the hours, two blanks and the shortest bar. With 30 columns and
  // hours 5 wide that is 30 - 5 - 2 - 10 = 13. The comparison comes first because the unsigned
  // subtraction would wrap on a narrow terminal.
  const size_t room = columns > hoursW + 2 + kMinBar ? columns - hoursW - 2 - kMinBar : 1;
  // "Total" always fits; other labels give way to the bar.
  labelW = std::min(labelW, std::max(std::min(room, kMaxLabel), DisplayWidth("Total")));
  const size_t used = labelW + 1 + hoursW + 1;
  const int barW = static_cast<int>(columns > used ? columns - used : 1);

  std::string text = PeriodLine(v) + "\n";
  for (size_t i = 0; i < v.rows.size(); ++i) {
    const Row& r = v.rows[i];
    std::string bar = BarText(r.total, longest, barW, style.ascii);
    // Colour codes take no columns, so they are added once the bar has its length. An empty bar
    // gets none, which lets the loop below strip the blanks at the end of its line.
    if (style.colour && !bar.empty()) bar = kColourOn + bar + kColourOff;
    text += PadRight(FitWidth(labels[i], labelW, ellipsis), labelW) + " " +
            PadLeft(HoursText(r.total, v.step), hoursW) + " " + bar;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  text +=
      PadRight("Total", labelW) + " " + PadLeft(HoursText(v.tally.total, v.step), hoursW) + "\n";
  return text;
}

}  // namespace kavo::tools::report
