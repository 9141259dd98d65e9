#pragma once

#include <string>

#include "tools/report/report_view.h"

namespace kavo::tools::report {

// The report as one JSON object for scripts:
//   {"from": "2024-03-31T00:00:00+02:00" (null for an open start),
//    "to": "...", "categories": ["current", "recent"], "by": "tag",
//    "rows": [{"tag": "work" (null for no tag), "seconds": 49920,
//              "hours": 13.87, "hmm": "13:52", "share": 89.8}, ...],
//    "total": {"seconds": ..., "hours": ..., "hmm": "...", "entries": 6}}
// A period row has "day", "week" or "month" (its first day, YYYY-MM-DD;
// YYYY-MM for months) instead of "tag" and "share", and "top_tags":
// [{"tag": ..., "seconds": ..., "hours": ...}]. Numbers as in the CSV form.
// Bytes of a tag that are not UTF-8 are written as U+FFFD.
std::string JsonToString(const ReportView& v);

}  // namespace kavo::tools::report
