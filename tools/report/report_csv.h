#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The report as CSV for scripts (RFC 4180, lines ending in CRLF): a header
// line, one record per tag or period in the order of the text forms, and a
// last record with the entries counted once.
//   tag,seconds,hours,hmm,share,row
//   day|week|month,seconds,hours,hmm,top_tags,row
// The last column tells what a record is, apart from its label: "tag",
// "untagged" (labelled "(no tag)") and "total" (labelled "(total)") by tag;
// the grouping's name ("day", ...) and "total" by period. seconds are
// exact (whole seconds; the periods' add up to the total's), hours and hmm
// rounded as list rounds, for display; share a percentage with one
// decimal; the first column of a period its first day (YYYY-MM-DD; YYYY-MM
// for months), top_tags a tag list cell (CsvTagList). Tag cells are
// neutralised as formulas unless `keepFormulas` (CsvText).
std::string CsvToString(const ReportView& v, bool keepFormulas);

}  // namespace kavo::tools::report
