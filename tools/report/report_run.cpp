#include "tools/report/report_run.h"

#include "cmd/fuzzy_time.h"
#include "cmd/helpers.h"
#include "tools/common/companion_app.h"
#include "tools/common/selected_entries.h"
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
      return CsvToString(v, o.keepFormulas);
    case Format::Json:
      return JsonToString(v);
    case Format::Text:
      break;
  }
  if (!o.chart) return TableToString(v);
  return ChartToString(v, {terminal.columns, o.ascii, coloursWanted(ctx, terminal)});
}

// JSON holds only UTF-8: a tag that is not is written with U+FFFD.
bool AllTagsUtf8(const std::vector<StoredEntry>& entries) {
  for (const StoredEntry& e : entries) {
    for (const std::string& tag : e.entry->GetTags()->List()) {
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
  const platform::Time now = CompanionNow(app);
  platform::Result<ReportSelection> sel = readReportSelection(app, options, now);
  if (!sel.err.ok()) return fail(ctx, sel.err.message());
  const Period& period = sel.value.words.period;

  ReportView view;
  view.by = options.by;
  view.step = cmd::GetRoundToDuration(app);
  view.from = period.from.value_or(platform::Time());
  view.to = period.to.value_or(now);
  view.loadType = sel.value.loadType;
  // An entry belongs to the period that holds its start, running ones too
  // (counted up to now), so the reports of consecutive periods add up to
  // the report of both together.
  std::vector<StoredEntry> selected = LoadSelected(app, sel.value.words, view.loadType);
  if (CountArchivedOnce(selected)) {
    ReportArchivedTwice(companion.archivedTwice(), "kavo-report", ctx.err);
  }
  view.tally = TallyEntries(selected, now, options.by, options.split);
  view.rows = RowsOf(view.tally, options.by);
  ctx.out << render(view, options, ctx, terminal);
  if (options.format == Format::Json && !AllTagsUtf8(selected)) {
    ctx.err << "kavo-report: a tag that is not UTF-8 is written with U+FFFD in place of each bad "
               "byte\n";
  }
  // What could be read is reported; what could not is named, and the status says so.
  return ReportUnreadable(companion.unreadable(), "kavo-report", ctx.err) ? 2 : 0;
}

}  // namespace kavo::tools::report
