/*
 * Runs kavo-check: parses the options, reads the settings to locate the database files, then
 * compacts, salvages or reports. Compacting works on each file directly and builds no report,
 * while the other two start from Examine, which gathers the files into one CheckReport. The exit
 * code is 1 for a failure that stops the run, for a file not compacted and, when only reporting,
 * for a fault found; a salvage that gets written returns 0 even when its report lists faults.
 */
#include "tools/check/check_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <sstream>

#include "config/config.h"
#include "platform/file_replace.h"
#include "platform/fs.h"
#include "store/kv/compact.h"
#include "tools/check/check_report.h"
#include "tools/check/page_salvage.h"
#include "tools/check/salvage.h"
#include "tools/common/database_files.h"
#include "tools/common/file_report.h"
#include "tools/common/json_text.h"

namespace kavo::tools::check {
namespace {

constexpr const char* kNotUtf8 =
    "kavo-check: a text that is not UTF-8 is written with U+FFFD in place of each bad byte\n";

// Filled in by the parser. An empty `salvage` selects no salvage, and "-" means standard output.
struct Choices {
  bool json = false;
  bool compact = false;
  bool no_backup = false;
  std::string salvage;
};

// Reads every file, main first, each held (shared lock) until all are
// read, so the report comes from one state of the pair.
CheckReport Examine(const std::vector<DatabaseFile>& files) {
  std::vector<std::unique_ptr<store::kv::CheckedOpen>> held;
  std::vector<FileReport> reports;
  for (const DatabaseFile& f : files) {
    auto opened = store::kv::OpenForCheck(f.path);
    // A file that cannot be opened still takes its place in the list, so the other one is examined
    // all the same.
    if (!opened.ok()) {
      reports.push_back(UnopenedReport(f, opened.err));
      continue;
    }
    reports.push_back(ReadFileReport(*opened.value, f));
    AddUnreachedEntries(*opened.value, reports.back());
    held.push_back(std::move(opened.value));
  }
  return BuildReport(std::move(reports));
}

// A file that cannot be compacted sets the code to 1 but does not stop the loop, so one file may
// be rewritten while the other stays as it was.
int Compact(const std::vector<DatabaseFile>& files, const Choices& c, cmd::Context& ctx) {
  int code = 0;
  for (const DatabaseFile& f : files) {
    store::kv::CompactOptions options;
    options.keep_backup = !c.no_backup;
    auto done = store::kv::CompactFile(f.path, options);
    if (!done.ok()) {
      ctx.out << "Not compacting " << f.path << ": " << done.err.message() << "\n";
      code = 1;
      continue;
    }
    ctx.out << "Compacted " << f.path << ": " << Grouped(done.value.old_size) << " bytes to "
            << Grouped(done.value.new_size) << " bytes";
    if (options.keep_backup) ctx.out << "; the old file is " << f.path << ".bak";
    ctx.out << "\n";
  }
  return code;
}

int Salvage(const CheckReport& report, const std::string& target, cmd::Context& ctx) {
  const bool to_stdout = target == "-";
  // With "-", ctx.out must carry the JSON alone to stay parseable, so the report and all notes
  // move to ctx.err.
  std::ostream& talk = to_stdout ? ctx.err : ctx.out;
  if (!to_stdout) {
    // Early, to spare the work; WriteNewFile makes sure at the last step.
    auto exists = platform::PathExists(target);
    if (!exists.ok()) {
      ctx.err << "kavo-check: " << exists.err.message() << "\n";
      return 1;
    }
    if (exists.value) {
      ctx.err << "kavo-check: " << target << " exists already; give a new file name\n";
      return 1;
    }
  }
  WriteText(report, talk);
  // Also writes notes of its own to `talk`, such as the new uuid given to an entry that had none.
  auto json = SalvageJson(report, talk);
  if (!json.ok()) {
    ctx.err << "kavo-check: " << json.err.message() << "\n";
    return 1;
  }
  bool replaced = false;
  const std::string text = JsonText(json.value, &replaced, 2) + "\n";
  if (replaced) talk << kNotUtf8;
  if (to_stdout) {
    ctx.out << text;
  } else if (platform::Error err =
                 platform::WriteNewFile(*platform::PosixFileSystem(), target, text, 0600);
             !err.ok()) {
    ctx.err << "kavo-check: " << err.message() << "\n";
    return 1;
  }
  talk << "Salvaged " << Grouped(json.value.size())
       << (json.value.size() == 1 ? " entry" : " entries") << " to "
       << (to_stdout ? "standard output" : target);
  if (const size_t unreached = report.unreached(); unreached > 0) {
    talk << " (" << Grouped(unreached) << " of them from pages no tree reaches)";
  }
  talk << "\n";
  return 0;
}

}  // namespace

int runCheck(const std::vector<std::string>& args, cmd::Context& ctx) {
  CLI::App app{"Checks kavo's database files and reports every entry kavo cannot show.",
               "kavo-check"};
  Choices c;
  auto* json = app.add_flag("--json", c.json, "Print the report as one JSON object");
  auto* compact =
      app.add_flag("--compact", c.compact, "Rewrite each sound file without its free pages");
  app.add_flag("--no-backup", c.no_backup, "With --compact: keep no NAME.bak")->needs(compact);
  auto* salvage = app.add_option("--salvage", c.salvage,
                                 "Write every readable entry to FILE as kavo-export's JSON")
                      ->type_name("FILE");
  // CLI11 refuses these pairs while parsing, so at most one of the three modes is chosen and the
  // order of the branches below decides nothing.
  compact->excludes(salvage);
  json->excludes(compact)->excludes(salvage);
  // CLI11 takes a vector of arguments last first, as it pops them from the back.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError, with code 0. The exit call writes to these
    // buffers instead of the process streams, and any other CLI11 code becomes 1.
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    ctx.out << out.str();
    ctx.err << err.str();
    return code == 0 ? 0 : 1;
  }
  // Settings are only read, also by --compact: a missing one means its default.
  auto cfg = config::ReadConfig("kavo", ctx.env);
  if (!cfg.ok()) {
    ctx.err << "kavo-check: " << cfg.value.GetConfigPath() << "/kavo.toml: " << cfg.err.message()
            << "\n";
    return 1;
  }
  const std::vector<DatabaseFile> files = LocateDatabaseFiles(cfg.value);
  if (c.compact) return Compact(files, c, ctx);
  const CheckReport report = Examine(files);
  if (!c.salvage.empty()) return Salvage(report, c.salvage, ctx);
  if (c.json) {
    bool replaced = false;
    ctx.out << JsonText(ToJson(report), &replaced, 2) << "\n";
    if (replaced) ctx.err << kNotUtf8;
  } else {
    WriteText(report, ctx.out);
  }
  return report.ok() ? 0 : 1;
}

}  // namespace kavo::tools::check
