#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The report as one self-contained HTML5 page (UTF-8, no script, nothing
// fetched from elsewhere: its style sheet and chart are inline):
//   - a header with v.title, the period in words and the totals;
//   - the chart (SvgChartElement);
//   - a table per tag (hours, h:mm, share) and one per period of v.by
//     (hours, h:mm), each row <tr data-key="KEY" data-seconds="N"> with the
//     key and seconds of the JSON report's row, the cells the same texts as
//     the text report; billed hours and the amount where the report bills
//     (the amount's total in the period table: see TotalAmount);
//   - with v.listEntries, the entries: start, end, duration, tags.
// Print styles keep rows whole across pages; a dark look follows
// prefers-color-scheme. Every text from the database is escaped and
// isolated for direction (<bdi>). With no entry: the header and
// "No entries in PERIOD".
std::string HtmlToString(const ReportView& v);

}  // namespace kavo::tools::report
