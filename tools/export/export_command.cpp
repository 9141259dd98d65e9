#include "tools/export/export_command.h"

#include <optional>

#include "cmd/fuzzy_time.h"
#include "platform/timestamp.h"
#include "tools/common/cli.h"
#include "tools/common/companion_app.h"
#include "tools/common/output_text.h"
#include "tools/export/export_selection.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {
namespace {

constexpr const char* kProgram = "kavo-export";

}  // namespace

int runExport(const std::vector<std::string>& args, cmd::Context& ctx) {
  CLI::App cli(
      "Writes kavo's time entries to standard output (or a file) for other programs. "
      "The selection takes kavo list's words: :day, :week, :month, :year, a range "
      "such as 20240301-20240331, +tag (each one must be present), arch. Without a "
      "selection every entry is written, running ones included.",
      kProgram);
  std::string formatName = "json";
  std::string output;
  bool archive = false;
  bool all = false;
  std::vector<std::string> words;
  cli.add_option("--format", formatName, "Format: " + ExportFormatNames() + " (default json)");
  cli.add_option("--output", output, "Write to FILE instead of standard output");
  auto* archiveFlag = cli.add_flag("--archive", archive, "Only archived entries");
  cli.add_flag("--all", all, "Running, finished and archived entries together")
      ->excludes(archiveFlag);
  cli.add_option("selection", words, "kavo list's selection words");
  if (std::optional<int> done = ParseCommandLine(cli, args, ctx)) return *done;

  const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
  if (!format) {
    return ReportError(ctx, kProgram,
                       "unknown format \"" + formatName + "\" (" + ExportFormatNames() + ")");
  }

  CompanionApp companion(ctx);
  if (companion.startReadOnly(kProgram, true)) return 1;
  cmd::App& app = companion.app();
  const platform::Time now = cmd::currentTime(app);
  const ExportScope scope = all       ? ExportScope::kAll
                            : archive ? ExportScope::kArchive
                                      : ExportScope::kDefault;
  std::vector<StoredEntry> entries = SelectForExport(app, words, scope, now);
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
      text = CsvExport(app, entries, now);
      break;
    case ExportFormat::kIcal:
      text = IcalExport(entries, now, notice);
      break;
    case ExportFormat::kTimewarrior:
      text = TimewarriorExport(entries, notice);
      break;
  }

  if (int code = WriteOutput(ctx, kProgram, output, text)) return code;
  // What could be read is written; what could not is named, and the status says so.
  return ReportUnreadable(companion.unreadable(), kProgram, ctx.err) ? 2 : 0;
}

}  // namespace kavo::tools
