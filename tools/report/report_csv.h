#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The report as CSV for scripts: a header line, one record per tag or
// period in the order of the text forms, and a last record "(total)"
// with the entries counted once. Fields with a comma, a quote or a line
// break are quoted, quotes doubled; lines end in "\n".
//   tag,seconds,hours,hmm,share            (the no-tag record is "(no tag)")
//   day|week|month,seconds,hours,hmm,top_tags
// seconds are exact (whole seconds), hours and hmm rounded as list rounds,
// share a percentage with one decimal, the first column of a period its
// first day (YYYY-MM-DD; YYYY-MM for months), top_tags the names joined
// by "; ".
std::string CsvToString(const ReportView& v);

}  // namespace kavo::tools::report
