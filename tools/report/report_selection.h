#pragma once

#include "cmd/app.h"
#include "cmd/list_selection.h"
#include "platform/error.h"
#include "tools/report/report_options.h"

namespace kavo::tools::report {

// The entries a report covers: kavo list's selection, read from the
// selection words with list's own code, with the category from --archive
// or --all. Where the words name no period (no :day, :week, :month, :year
// and no range), the period is the current week, as ":week" gives it; so
// "arch" alone is this week's archived entries, unlike in kavo list.
// The end of the period, when the words leave it open, is `now`. Weeks
// begin on `firstWeekday` (0 = Sunday, 1 = Monday).
//
// Unlike kavo list, which ignores what it cannot read, a word that selects
// nothing is an error, so that a typing mistake cannot silently report a
// different period:
//   unknown selection word "<word>"      not +tag, :day/:week/:month/:year,
//                                         arch..., or a range
//   cannot read the range "<word>"       a range whose times do not read
[[nodiscard]] platform::Result<cmd::ListSelection> readReportSelection(const cmd::App& app,
                                                                       const ReportOptions& options,
                                                                       const platform::Time& now,
                                                                       int firstWeekday);

}  // namespace kavo::tools::report
