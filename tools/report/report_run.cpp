#include "tools/report/report_run.h"

#include <algorithm>

#include "cmd/fuzzy_time.h"
#include "cmd/helpers.h"
#include "cmd/list_selection.h"
#include "cmd/timer_refs.h"
#include "tools/common/companion_app.h"
#include "tools/common/utf8.h"
#include "tools/report/report_chart.h"
#include "tools/report/report_csv.h"
#include "tools/report/report_json.h"
#include "tools/report/report_options.h"
#include "tools/report/report_selection.h"
#include "tools/report/report_table.h"
#include "tools/report/report_view.h"

namespace kavo::tools::report {
namespace {

int fail(cmd::Context& ctx, const std::string& message) {
  ctx.err << "kavo-report: " << message << "\n";
  return 1;
}

bool coloursWanted(const cmd::Context& ctx, const Terminal& terminal) {
  return terminal.isTerminal && ctx.env.get("NO_COLOR").empty() && ctx.env.get("TERM") != "dumb";
}

std::string render(const ReportView& v, const ReportOptions& o, cmd::Context& ctx,
                   const Terminal& terminal) {
  switch (o.format) {
    case Format::Csv:
      return CsvToString(v);
    case Format::Json:
      return JsonToString(v);
    case Format::Text:
      break;
  }
  if (!o.chart) return TableToString(v);
  return ChartToString(v, {terminal.columns, o.ascii, coloursWanted(ctx, terminal)});
}

// JSON holds only UTF-8: a tag that is not is written with U+FFFD.
bool AllTagsUtf8(const timeentries::TimeEntryCollection& entries) {
  for (const timeentries::TimeEntry& e : entries) {
    for (const std::string& tag : e.GetTags()->List()) {
      if (!IsUtf8(tag)) return false;
    }
  }
  return true;
}

}  // namespace

int runReport(const std::vector<std::string>& args, cmd::Context& ctx, const Terminal& terminal) {
  platform::Result<ParsedOptions> parsed = parseReportOptions(args, ctx.out);
  if (!parsed.err.ok()) return fail(ctx, parsed.err.message());
  if (parsed.value.helpShown) return 0;
  const ReportOptions& options = parsed.value.options;

  CompanionApp companion(ctx);
  if (!companion.startReadOnly("kavo-report", true).ok()) return 1;  // start-up has said why
  cmd::App& app = companion.app();
  const platform::Time now = cmd::currentTime(app);
  platform::Result<cmd::ListSelection> sel = readReportSelection(app, options, now);
  if (!sel.err.ok()) return fail(ctx, sel.err.message());

  ReportView view;
  view.by = options.by;
  view.step = cmd::GetRoundToDuration(app);
  view.from = sel.value.beg;
  view.to = sel.value.end;
  view.loadType = sel.value.loadType;
  // kavo list keeps a running entry in any period that began before it,
  // and counts it up to now. A report of a period that ended before now
  // would then count hours from outside it: here a running entry must
  // have started within the period, and counts up to the period's end.
  const platform::Time until = std::min(now, sel.value.end);
  const timeentries::TimeEntryCollection selected = cmd::filterTimerCollection(
      app.gdb->LoadTimeEntryCollection(sel.value.loadType), [&](const timeentries::TimeEntry& e) {
        return cmd::isSelected(sel.value, now, e) &&
               (!e.IsRunning() || e.GetStart().before(sel.value.end));
      });
  view.tally = TallyEntries(selected, until, options.by);
  view.rows = RowsOf(view.tally, options.by);
  if (sel.value.loadType == timeentries::TypeAll) {
    ReportArchivedTwice(companion.archivedTwice(), "kavo-report", ctx.err);
  }
  ctx.out << render(view, options, ctx, terminal);
  if (options.format == Format::Json && !AllTagsUtf8(selected)) {
    ctx.err << "kavo-report: a tag that is not UTF-8 is written with U+FFFD in place of each bad "
               "byte\n";
  }
  // What could be read is reported; what could not is named, and the status says so.
  return ReportUnreadable(companion.unreadable(), "kavo-report", ctx.err) ? 2 : 0;
}

}  // namespace kavo::tools::report
