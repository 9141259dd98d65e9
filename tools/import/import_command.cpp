#include "tools/import/import_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/syscall.h"
#include "timeentries/model_import.h"
#include "tools/common/cli.h"
#include "tools/common/companion_app.h"
#include "tools/common/entry_json.h"
#include "tools/import/import_formats.h"
#include "tools/import/progress_bar.h"
#include "tools/import/record_stream.h"

namespace kavo::tools {
namespace {

constexpr const char* kProgram = "kavo-import";

// Entries go to the database in transactions of at most this many, or of
// about this many bytes of tags, so that memory and the time a lock is
// held stay bounded whatever the input.
constexpr size_t kBatchEntries = 2000;
constexpr size_t kBatchTagBytes = size_t{8} << 20;

// The file to read, opened read-only; refused when it is no regular file
// (opening never waits for a writer to a named pipe).
platform::Result<std::unique_ptr<std::ifstream>> openInput(const std::string& file) {
  const int fd = platform::OpenRetrying(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, platform::SystemError("open", file, errno)};
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return {nullptr, platform::Error::InvalidArgument(file + " is not a regular file")};
  auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
  if (!*in) return {nullptr, platform::SystemError("open", file, errno)};
  return {std::move(in), platform::Error()};
}

std::string countsLine(const timeentries::ImportCounts& c) {
  // The singular is for exactly one entry; zero reads "0 entries".
  return "Imported " + GroupedCount(c.imported) + (c.imported == 1 ? " entry" : " entries") +
         ", skipped " + GroupedCount(c.skipped) + " (start already taken)";
}

using ItemSink = std::function<platform::Error(timeentries::ImportItem&&)>;

// Reads every record of `in`, checks it and hands it to `sink`; the format
// is told from the first record when none is named.
platform::Error readRecords(std::istream& in, std::optional<ImportFormat>& format,
                            const ItemSink& sink) {
  return ForEachJsonRecord(in, [&](size_t n, nlohmann::json& record) -> platform::Error {
    if (!format) {
      auto detected = DetectImportFormat(nlohmann::json::array({record}));
      if (!detected.ok()) return detected.err;
      format = detected.value;
    }
    platform::Result<RawEntry> raw = *format == ImportFormat::kKavo ? EntryFromJson(record)
                                     : *format == ImportFormat::kTimewarrior
                                         ? TimewarriorRecord(record)
                                         : WatsonFrame(record);
    platform::Result<timeentries::ImportItem> item =
        raw.ok() ? CheckedEntry(std::move(raw.value))
                 : platform::Result<timeentries::ImportItem>{{}, raw.err};
    if (!item.ok())
      return platform::Error("record " + std::to_string(n) + ": " + item.err.message());
    return sink(std::move(item.value));
  });
}

// Gathers items into batches and adds each to the database; kavo's
// start-up runs only when the first batch is written, so that input
// refused before then leaves the database files as they were, not even
// created.
class BatchWriter {
 public:
  BatchWriter(cmd::Context& ctx, bool dryRun, size_t dryRunMemoryValues, ProgressBar& bar,
              size_t total)
      : ctx_(ctx),
        dryRun_(dryRun),
        dryRunMemoryValues_(dryRunMemoryValues),
        bar_(bar),
        total_(total) {}

  platform::Error add(timeentries::ImportItem&& item) {
    for (const std::string& tag : item.entry.GetTags()->List()) tagBytes_ += tag.size();
    batch_.push_back(std::move(item));
    if (batch_.size() >= kBatchEntries || tagBytes_ >= kBatchTagBytes) return flush();
    return platform::Error();
  }

  platform::Error flush() {
    if (!session_) {
      companion_ = std::make_unique<CompanionApp>(ctx_);
      // Start-up has printed its own lines: no second one. A dry run only
      // reads: nothing is created or written, not even settings.
      if (dryRun_ ? companion_->startReadOnly(kProgram, false) : companion_->start()) {
        return platform::Error(std::string());
      }
      auto began =
          timeentries::ImportSession::Begin(*companion_->app().gdb, dryRun_, dryRunSpace());
      if (!began.ok()) return began.err;
      session_ = std::move(began.value);
    }
    const size_t before = written_;
    platform::Error err = session_->Add(batch_, [&](size_t done, size_t) {
      written_ = before + done;
      bar_.update("Writing", written_, total_);
    });
    written_ = before + batch_.size();
    batch_.clear();
    tagBytes_ = 0;
    return err;
  }

  // The counts of the batches written so far.
  timeentries::ImportCounts counts() const {
    return session_ ? session_->counts() : timeentries::ImportCounts();
  }

  // Flushes the last batch: the counts of all.
  platform::Result<timeentries::ImportCounts> finish() {
    if (platform::Error err = flush()) return {{}, err};
    return session_->Finish();
  }

 private:
  // A large dry run keeps its starts in a file without a name under
  // $TMPDIR (or /tmp), which no other user can open and which is gone
  // when the program ends.
  timeentries::DryRunSpace dryRunSpace() const {
    std::string dir = ctx_.env.get("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    return {dryRunMemoryValues_, [dir] { return platform::OpenUnnamedFile(dir); }};
  }

  cmd::Context& ctx_;
  bool dryRun_;
  size_t dryRunMemoryValues_;
  ProgressBar& bar_;
  size_t total_;
  std::vector<timeentries::ImportItem> batch_;
  size_t tagBytes_ = 0;
  size_t written_ = 0;
  std::unique_ptr<CompanionApp> companion_;
  std::unique_ptr<timeentries::ImportSession> session_;
};

}  // namespace

int runImport(const std::vector<std::string>& args, cmd::Context& ctx, bool errIsTerminal,
              bool inIsTerminal, size_t dryRunMemoryValues) {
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
  const bool fromFile = file != "-";
  const std::string source = fromFile ? file : "standard input";
  auto fail = [&](const platform::Error& err) {
    bar.finish();
    return err.message().empty() ? 1 : ReportError(ctx, kProgram, err.message());
  };

  // A file is read twice: every record is checked before anything is
  // written. Standard input is read once, so batches written before a bad
  // record stay (importing the mended input again skips them).
  size_t total = 0;
  std::unique_ptr<std::ifstream> input;
  if (fromFile) {
    auto opened = openInput(file);
    if (!opened.ok()) return fail(opened.err);
    std::optional<ImportFormat> checked = format;
    if (platform::Error err = readRecords(*opened.value, checked,
                                          [&](timeentries::ImportItem&&) {
                                            bar.update("Checking", ++total, 0);
                                            return platform::Error();
                                          });
        !err.ok()) {
      return fail(platform::Error(source + ": " + err.message()));
    }
    format = checked;
    opened = openInput(file);
    if (!opened.ok()) return fail(opened.err);
    input = std::move(opened.value);
  }
  std::istream& in = fromFile ? *input : ctx.in;
  BatchWriter writer(ctx, dryRun, dryRunMemoryValues, bar, total);
  bool writeFailed = false;
  platform::Error err = readRecords(in, format, [&](timeentries::ImportItem&& item) {
    platform::Error added = writer.add(std::move(item));
    writeFailed = !added.ok();
    return added;
  });
  if (!err.ok() && !writeFailed) {
    std::string message = source + ": " + err.message();
    const timeentries::ImportCounts partial = writer.counts();
    if (partial.imported > 0 && !dryRun) {
      message += " (the " + GroupedCount(partial.imported) +
                 " entries before it are imported; importing the mended input again skips them)";
    }
    return fail(platform::Error(message));
  }
  platform::Result<timeentries::ImportCounts> counts;
  if (err.ok()) counts = writer.finish();
  if (err.ok()) err = counts.err;
  if (err.ok() && !fromFile && ctx.in.bad()) err = platform::Error("cannot read standard input");
  if (!err.ok()) return fail(err);
  bar.finish();
  ctx.out << countsLine(counts.value) << '\n';
  return 0;
}

}  // namespace kavo::tools
