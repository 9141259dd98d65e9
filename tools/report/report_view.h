#pragma once

#include <string>
#include <vector>

#include "platform/duration.h"
#include "platform/time.h"
#include "timeentries/timeentry.h"
#include "tools/common/selected_entries.h"
#include "tools/report/report_billing.h"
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
  int firstWeekday = 0;  // 0 = Sunday, 1 = Monday
  BillingOptions billing;
  int minorDigits = 2;  // of billing.currency
  // The pages only: the title, the entries oldest first, and the instant
  // up to which a running one counts.
  std::string title;
  bool listEntries = false;
  std::vector<StoredEntry> entries;  // the App's own entries
  platform::Time until;
};

// A row's amount in minor units of the currency: its billed value
// rounded once.
int64_t RowAmount(const ReportView& v, const Row& r);

// The amount of the Total line. Period rows share no entry, so it is the
// sum of their amounts; tag rows overlap where entries carry several tags,
// so there, as the total time does, it counts every entry once and rounds
// their value once.
int64_t TotalAmount(const ReportView& v);

// An amount as text ("1234.50"), in the currency's digits.
std::string AmountOf(const ReportView& v, int64_t minor);

// The first line of the text forms: the period and, unless it is the
// running and finished entries, the category:
//   "2024/03/31 00:00 - 2024/04/03 12:07"
//   "up to 2024/04/03 12:00 (archive)"     (a range with an open start)
std::string PeriodLine(const ReportView& v);

}  // namespace kavo::tools::report
