#include "tools/report/report_run.h"

#include <algorithm>

#include "cmd/fuzzy_time.h"
#include "cmd/helpers.h"
#include "tools/common/companion_app.h"
#include "tools/common/output_text.h"
#include "tools/common/selected_entries.h"
#include "tools/common/utf8.h"
#include "tools/report/report_chart.h"
#include "tools/report/report_csv.h"
#include "tools/report/report_html.h"
#include "tools/report/report_json.h"
#include "tools/report/report_options.h"
#include "tools/report/report_selection.h"
#include "tools/report/report_svg.h"
#include "tools/report/report_table.h"
#include "tools/report/report_view.h"
#include "tools/report/week_start.h"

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
    case Format::Html:
      return HtmlToString(v);
    case Format::Svg:
      return SvgChartToString(v);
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
  const int firstWeekday =
      options.firstWeekday.value_or(LocaleFirstWeekday(ctx.env).value_or(kSunday));
  platform::Result<ReportSelection> sel = readReportSelection(app, options, now, firstWeekday);
  if (!sel.err.ok()) return fail(ctx, sel.err.message());
  const Period& period = sel.value.words.period;

  const bool page = options.format == Format::Html || options.format == Format::Svg;
  ReportView view;
  // A page always has its chart and table of periods, per day unless
  // --by asks for weeks or months; its table of tags it has anyway.
  view.by = page && options.by == GroupBy::Tag ? GroupBy::Day : options.by;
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
  view.firstWeekday = firstWeekday;
  view.billing = options.billing;
  if (view.billing.currency) view.minorDigits = MinorDigits(*view.billing.currency).value;
  view.tally = TallyEntries(selected, now, {view.by, firstWeekday, options.split, view.billing});
  view.rows = RowsOf(view.tally, view.by);
  if (page) {
    view.title = options.title.value_or("Hours, " + PeriodLine(view));
    view.listEntries = options.entries;
    view.entries = selected;
    std::stable_sort(view.entries.begin(), view.entries.end(),
                     [](const StoredEntry& a, const StoredEntry& b) {
                       return a.entry->GetStart().before(b.entry->GetStart());
                     });
    view.until = now;
  }
  if (int code =
          WriteOutput(ctx, "kavo-report", options.output, render(view, options, ctx, terminal))) {
    return code;
  }
  if (options.format == Format::Json && !AllTagsUtf8(selected)) {
    ctx.err << "kavo-report: a tag that is not UTF-8 is written with U+FFFD in place of each bad "
               "byte\n";
  }
  // What could be read is reported; what could not is named, and the status says so.
  return ReportUnreadable(companion.unreadable(), "kavo-report", ctx.err) ? 2 : 0;
}

}  // namespace kavo::tools::report
