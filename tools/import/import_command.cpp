#include "tools/import/import_command.h"

#include <chrono>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/fs.h"
#include "timeentries/model_import.h"
#include "tools/common/cli.h"
#include "tools/common/companion_app.h"
#include "tools/import/import_formats.h"
#include "tools/import/progress_bar.h"

namespace kavo::tools {
namespace {

constexpr const char* kProgram = "kavo-import";

struct Input {
  std::string text;
  std::string source;  // the file name, or "standard input"
};

platform::Result<Input> readInput(const std::string& file, cmd::Context& ctx) {
  if (file == "-") {
    Input in{std::string(std::istreambuf_iterator<char>(ctx.in), {}), "standard input"};
    if (ctx.in.bad()) return platform::Fail<Input>("cannot read standard input");
    return {std::move(in), platform::Error()};
  }
  auto text = platform::ReadFile(file);
  if (!text.ok()) return {Input(), text.err};  // "open FILE: no such file or directory"
  return {Input{std::move(text.value), file}, platform::Error()};
}

// The parser's message without its exception tag: "parse error at line 3,
// column 1: syntax error while parsing array - unexpected end of input;
// expected ']'".
std::string parseErrorText(const nlohmann::json::parse_error& e) {
  std::string what = e.what();
  const size_t tag = what.find("] ");
  return "not valid JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
}

std::string countsLine(const timeentries::ImportCounts& c) {
  return "Imported " + GroupedCount(c.imported) + (c.imported == 1 ? " entry" : " entries") +
         ", skipped " + GroupedCount(c.skipped) + " (start already taken)";
}

}  // namespace

int runImport(const std::vector<std::string>& args, cmd::Context& ctx, bool errIsTerminal,
              bool inIsTerminal) {
  CLI::App cli(
      "Adds time entries from a file to kavo's database: kavo's own JSON "
      "(what kavo-export writes), Timewarrior's export JSON or Watson's frames file.",
      kProgram);
  std::string formatName;
  bool dryRun = false;
  std::string file = "-";
  cli.add_option("--format", formatName,
                 "Format of the input: " + ImportFormatNames() + " (found out when not given)");
  cli.add_flag("--dry-run", dryRun, "Check everything and count, but write nothing");
  CLI::Option* fileArg =
      cli.add_option("file", file, "The file to read; - or none for standard input");
  if (std::optional<int> done = ParseCommandLine(cli, args, ctx)) return *done;
  if (fileArg->count() == 0 && inIsTerminal) {
    ctx.err << kProgram << ": no file given, and standard input is a terminal\n" << cli.help();
    return 1;
  }

  std::optional<ImportFormat> format;
  if (!formatName.empty()) {
    format = ImportFormatNamed(formatName);
    if (!format) {
      return ReportError(ctx, kProgram,
                         "unknown format \"" + formatName + "\" (" + ImportFormatNames() + ")");
    }
  }

  const auto began = std::chrono::steady_clock::now();
  ProgressBar bar(ctx.err, errIsTerminal, [began] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  });

  auto input = readInput(file, ctx);
  if (!input.ok()) return ReportError(ctx, kProgram, input.err.message());
  const std::string& source = input.value.source;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(input.value.text);
  } catch (const nlohmann::json::parse_error& e) {
    return ReportError(ctx, kProgram, source + ": " + parseErrorText(e));
  } catch (const nlohmann::json::exception& e) {
    // A number beyond any range ("1e999") is refused by the reader so.
    return ReportError(ctx, kProgram, source + ": not valid JSON: " + e.what());
  }
  if (!format) {
    auto detected = DetectImportFormat(doc);
    if (!detected.ok()) return ReportError(ctx, kProgram, source + ": " + detected.err.message());
    format = detected.value;
  }
  auto items = ReadImportRecords(
      doc, *format, [&](size_t done, size_t total) { bar.update("Checking", done, total); });
  if (!items.ok()) return ReportError(ctx, kProgram, source + ": " + items.err.message());
  doc = nlohmann::json();  // the records are read: free the document

  // Start-up only now: a file with a bad record leaves the database files
  // exactly as they were, not even created.
  CompanionApp companion(ctx);
  // A dry run only reads: nothing is created or written, not even settings.
  if (dryRun ? companion.startReadOnly(kProgram, false) : companion.start()) return 1;
  auto counts = timeentries::ImportTimeEntries(
      *companion.app().gdb, items.value, dryRun,
      [&](size_t done, size_t total) { bar.update("Writing", done, total); });
  bar.finish();
  if (!counts.ok()) return ReportError(ctx, kProgram, counts.err.message());
  ctx.out << countsLine(counts.value) << '\n';
  return 0;
}

}  // namespace kavo::tools
