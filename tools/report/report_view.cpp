/*
 * Turns a computed ReportView into the period line and into amounts in minor units. A total comes
 * either from the tally, rounded once, or from the row amounts, and AmountOf makes text of both.
 */
#include "tools/report/report_view.h"

#include "platform/pattern.h"
#include "timeentries/model.h"

namespace kavo::tools::report {

std::string PeriodLine(const ReportView& v) {
  static const char* const kPattern = "YYYY/MM/DD hh:mm";
  std::string line = v.from.isZero() ? "up to " + platform::FormatTime(v.to, kPattern)
                                     : platform::FormatTime(v.from, kPattern) + " - " +
                                           platform::FormatTime(v.to, kPattern);
  if (v.loadType == timeentries::TypeArchive) line += " (archive)";
  if (v.loadType == timeentries::TypeAll) line += " (all entries)";
  return line;
}

int64_t RowAmount(const ReportView& v, const Row& r) { return MinorUnits(r.value, v.minorDigits); }

int64_t TotalAmount(const ReportView& v) {
  if (v.by == GroupBy::Tag) return MinorUnits(v.tally.value, v.minorDigits);
  int64_t sum = 0;
  // Adds amounts that are already rounded, so the rows add up to the total: 1050 and 250 give
  // 1300.
  for (const Row& r : v.rows) {
    // Signed overflow would be undefined, so the sum stops here at INT64_MAX.
    if (__builtin_add_overflow(sum, RowAmount(v, r), &sum)) return INT64_MAX;
  }
  return sum;
}

std::string AmountOf(const ReportView& v, int64_t minor) {
  return AmountText(minor, v.minorDigits);
}

}  // namespace kavo::tools::report
