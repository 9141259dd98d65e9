#pragma once

#include <string>

#include "platform/duration.h"
#include "tools/report/report_view.h"

namespace kavo::tools::report {

struct ChartStyle {
  int columns = 80;     // the width to draw to
  bool ascii = false;   // '#' instead of block characters
  bool colour = false;  // ANSI colour around the bars
};

// A bar of `part` against `whole` (the longest bar) in `width` columns:
// full blocks and, for the rest, a block of one to seven eighths ("█▌"),
// or with ascii whole '#' cells. A positive part never draws empty; a part
// of zero or less draws nothing. REQUIRES: whole > 0 when part > 0.
std::string BarText(platform::Duration part, platform::Duration whole, int width, bool ascii);

// The report as a chart for people: the period line, then per tag or
// period its label, its hours and a bar, the longest bar filling the line
// to `style.columns`; a last line with the total, without bar. Labels are
// cut so that a bar keeps at least ten columns.
std::string ChartToString(const ReportView& v, const ChartStyle& style);

}  // namespace kavo::tools::report
