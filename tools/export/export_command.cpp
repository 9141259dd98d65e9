/*
 * Carries out one export from arguments to exit code. runExport parses the options, starts the app
 * read-only, selects the entries, drops doubles, builds the whole text in the chosen format and
 * only then writes it. Notices go to ctx.err along the way and do not stop the export, whereas a
 * failed step returns before any later one runs.
 */
#include "tools/export/export_command.h"

#include <algorithm>
#include <optional>

#include "cmd/fuzzy_time.h"
#include "platform/timestamp.h"
#include "tools/common/cli.h"
#include "tools/common/companion_app.h"
#include "tools/common/output_text.h"
#include "tools/common/period_selection.h"
#include "tools/export/export_selection.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {
namespace {

constexpr const char* kProgram = "kavo-export";

// Both forms carry noun and verb together, so that they agree with the number. Zero takes the
// plural: "0 more timers run".
std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The file is written as kavo holds the entries, but the user should know
// that Timewarrior will not sum them the same.
void warnOfConflicts(cmd::Context& ctx, const TimewarriorConflicts& c) {
  if (c.overlaps == 0 && c.extraRunning == 0) return;
  ctx.err << kProgram << ": Timewarrior holds one entry at a time: "
          << counted(c.overlaps, "entry begins", "entries begin") << " before an earlier one ends, "
          << counted(c.extraRunning, "more timer runs", "more timers run")
          << " beside the first; written as kavo holds them, Timewarrior's totals will differ\n";
}

}  // namespace

int runExport(const std::vector<std::string>& args, cmd::Context& ctx) {
  CLI::App cli(
      "Writes kavo's time entries to standard output (or a file) for other programs. "
      "The selection takes the words :day, :week, :month, :year, a range such as "
      "20240301-20240401, +tag (each one must be present), arch. An entry belongs to "
      "the period that holds its start. Without a period every entry is written, "
      "running ones included.",
      kProgram);
  std::string formatName = "json";
  std::string output;
  bool archive = false;
  bool all = false;
  bool keepFormulas = false;
  std::vector<std::string> words;
  cli.add_option("--format", formatName, "Format: " + ExportFormatNames() + " (default json)");
  cli.add_option("--output", output, "Write to FILE instead of standard output");
  auto* archiveFlag = cli.add_flag("--archive", archive, "Only archived entries");
  // The parser rejects the two flags together, so the choice of scope further down never sees both
  // set.
  cli.add_flag("--all", all, "Running, finished and archived entries together")
      ->excludes(archiveFlag);
  cli.add_flag("--keep-formulas", keepFormulas,
               "CSV: write cells beginning with = + - @ as they are, not behind an apostrophe");
  cli.add_option("selection", words, "kavo list's selection words");
  // A value here means the run is over, with that exit code: 0 after --help, 1 after options that
  // exclude each other.
  if (std::optional<int> done = ParseCommandLine(cli, args, ctx)) return *done;

  // The name is looked up before start-up, so a mistyped format ends the run without opening the
  // database.
  const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
  if (!format) {
    return ReportError(ctx, kProgram,
                       "unknown format \"" + formatName + "\" (" + ExportFormatNames() + ")");
  }

  CompanionApp companion(ctx);
  if (companion.startReadOnly(kProgram, true)) return 1;
  cmd::App& app = companion.app();
  // Read once and passed on, so that the selection, the length of running entries in CSV, the
  // calendar's stamp and the conflict count all use the same moment.
  const platform::Time now = CompanionNow(app);
  const ExportScope scope = all       ? ExportScope::kAll
                            : archive ? ExportScope::kArchive
                                      : ExportScope::kDefault;
  platform::Result<std::vector<StoredEntry>> selected = SelectForExport(app, words, scope, now);
  if (!selected.ok()) return ReportError(ctx, kProgram, selected.err.message());
  // The entries point into the cache held by the app, so `companion` has to outlive every use of
  // this list.
  std::vector<StoredEntry>& entries = selected.value;
  // The doubles are reported only when the selection held both copies. A selection without
  // archived entries drops nothing and stays silent, even if the database has such a pair.
  if (CountArchivedOnce(entries)) ReportArchivedTwice(companion.archivedTwice(), kProgram, ctx.err);

  const LossNotice notice = [&](const timeentries::TimeEntry& e) {
    ctx.err << kProgram << ": the entry starting " << platform::FormatTimestamp(e.GetStart())
            << " has a text that is not UTF-8; written with U+FFFD in its place\n";
  };
  std::string text;
  switch (*format) {
    case ExportFormat::kJson:
      text = JsonExport(entries, notice);
      break;
    case ExportFormat::kCsv:
      text = CsvExport(app, entries, now, keepFormulas);
      break;
    case ExportFormat::kIcal:
      text = IcalExport(entries, now, notice);
      // This is also true of an empty selection, so the notice covers both no entries and running
      // ones only.
      if (std::none_of(entries.begin(), entries.end(),
                       [](const StoredEntry& s) { return !s.entry->IsRunning(); })) {
        ctx.err << kProgram
                << ": the selection holds no finished entry: the calendar has no event\n";
      }
      break;
    case ExportFormat::kTimewarrior:
      text = TimewarriorExport(entries, notice);
      // The count sees the selected entries only: two that overlap go unmentioned when the
      // selection holds just one of them.
      warnOfConflicts(ctx, CountTimewarriorConflicts(entries, now));
      break;
  }

  // A failed write returns its own code at once, before unreadable data is reported. Status 2
  // therefore means that the export was written but is incomplete.
  if (int code = WriteOutput(ctx, kProgram, output, text)) return code;
  // What could be read is written; what could not is named, and the status says so.
  return ReportUnreadable(companion.unreadable(), kProgram, ctx.err) ? 2 : 0;
}

}  // namespace kavo::tools
