#pragma once

#include "cmd/app.h"
#include "platform/error.h"
#include "tools/common/period_selection.h"
#include "tools/report/report_options.h"

namespace kavo::tools::report {

// What a report covers: the selection words read by the companions' own
// reader (ReadPeriodSelection, whose errors it returns), with the category
// from "arch", --archive or --all. Where the words name no period, the
// period is the current week, as ":week" gives it; so "arch" alone is this
// week's archived entries. Weeks begin on `firstWeekday` (0 = Sunday,
// 1 = Monday).
struct ReportSelection {
  PeriodSelection words;
  int loadType = 0;  // TypeNoArchive, TypeArchive or TypeAll
};

[[nodiscard]] platform::Result<ReportSelection> readReportSelection(const cmd::App& app,
                                                                    const ReportOptions& options,
                                                                    const platform::Time& now,
                                                                    int firstWeekday);

}  // namespace kavo::tools::report
