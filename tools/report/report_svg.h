#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The chart of a page: one bar per day, week or month (v.by; Day stands
// in for Tag) from the first period of the selection to its last, empty
// periods included (only the periods with entries when that would be more
// than a thousand bars), each bar as high as the period's hours and
// stacked by tag in the tags' own styles (TagStyleOf), an entry with
// several tags shared equally among them; gridlines at whole hours (every
// 1, 2, 5, 10, 20, ... hours, at most eight lines) and a legend of the
// tags with their hours. Each bar is a group
//   <g class="bar" data-period="2024-04-01" data-seconds="36000">
// whose <title> gives the label and hours as the tables print them.
// Texts from the database are escaped (EscapeHtml); long tags are cut in
// the legend, whole in its <title>.

// The chart alone, a standalone SVG document with an XML declaration and
// the title at its top (`--format svg`).
std::string SvgChartToString(const ReportView& v);

// The chart as an element inside an HTML page (no declaration, no title).
std::string SvgChartElement(const ReportView& v);

}  // namespace kavo::tools::report
