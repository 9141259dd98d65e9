/*
 * Builds the period line from a view's bounds and category.
 */
#include "tools/report/report_view.h"

#include "platform/pattern.h"
#include "timeentries/model.h"

namespace kavo::tools::report {

std::string PeriodLine(const ReportView& v) {
  static const char* const kPattern = "YYYY/MM/DD hh:mm";
  // A zero `from` marks an open start, so no first time is printed.
  std::string line = v.from.isZero() ? "up to " + platform::FormatTime(v.to, kPattern)
                                     : platform::FormatTime(v.from, kPattern) + " - " +
                                           platform::FormatTime(v.to, kPattern);
  // Any other loadType leaves the line without a suffix.
  if (v.loadType == timeentries::TypeArchive) line += " (archive)";
  if (v.loadType == timeentries::TypeAll) line += " (all entries)";
  return line;
}

}  // namespace kavo::tools::report
