#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The report as a table for people: the period line, a title line, one
// line per tag or period, and the total of the entries (each counted once):
//
//   2024/03/31 00:00 - 2024/04/03 12:07
//   Tag        Hours   h:mm  Share
//   work       13.87  13:52  89.8%
//   (no tag)    0.33   0:20   2.2%
//   Total      15.45  15:27
//
// Period views put the three tags with the most time in the last column
// ("work 10.00, meeting 3.50, projectx 3.50"). Long labels are cut to 40
// columns. With no entry selected: "No entries in " and the period line.
std::string TableToString(const ReportView& v);

// The text when nothing was selected, shared with the chart.
std::string NoEntriesText(const ReportView& v);

}  // namespace kavo::tools::report
