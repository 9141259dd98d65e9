/*
 * Turns the words and flags of a command into the period and category of a report. The words are
 * read first; the current week then fills in a missing period, and the flags settle the category.
 */
#include "tools/report/report_selection.h"

#include "timeentries/model.h"

namespace kavo::tools::report {

platform::Result<ReportSelection> readReportSelection(const cmd::App& app,
                                                      const ReportOptions& options,
                                                      const platform::Time& now, int firstWeekday) {
  platform::Result<PeriodSelection> read =
      ReadPeriodSelection(app, options.words, now, firstWeekday);
  if (!read.ok()) return platform::Fail<ReportSelection>(read.err);
  ReportSelection sel{std::move(read.value), timeentries::TypeNoArchive};
  if (!sel.words.periodGiven) sel.words.period = *CalendarPeriod(":week", now, firstWeekday);
  if (sel.words.archive || options.archive) sel.loadType = timeentries::TypeArchive;
  // Tested last, so that --all wins over an archive choice made by word or flag.
  if (options.all) sel.loadType = timeentries::TypeAll;
  return {std::move(sel), platform::Error()};
}

}  // namespace kavo::tools::report
