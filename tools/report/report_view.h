#pragma once

#include <string>
#include <vector>

#include "platform/duration.h"
#include "platform/time.h"
#include "tools/report/report_options.h"
#include "tools/report/report_rows.h"
#include "tools/report/report_tally.h"

namespace kavo::tools::report {

// Everything a rendering needs, computed once.
struct ReportView {
  GroupBy by = GroupBy::Tag;
  platform::Duration step;  // the roundto setting
  platform::Time from;      // the selection's bounds (from may be zero)
  platform::Time to;
  int loadType = 0;
  Tally tally;
  std::vector<Row> rows;
};

// The first line of the text forms: the period and, unless it is the
// running and finished entries, the category:
//   "2024/03/31 00:00 - 2024/04/03 12:07"
//   "up to 2024/04/03 12:00 (archive)"     (a range with an open start)
std::string PeriodLine(const ReportView& v);

}  // namespace kavo::tools::report
