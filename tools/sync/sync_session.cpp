/*
 * Prepares what a sync starts from and holds helpers for the database, the machine names and the
 * time. Session::open takes the lock, loads the state, checks the database files, starts kavo and
 * then finds git for the clone; the first failure prints its line and ends it with an exit code.
 * The order counts: the file check needs the loaded state and must run before start-up, and the
 * clone is built from values in the state.
 */
#include "tools/sync/sync_session.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/config.h"
#include "platform/fs.h"
#include "tools/common/cli.h"
#include "tools/common/database_files.h"

namespace kavo::tools::sync {
namespace {

using platform::Error;
using timeentries::StoredEntry;

// Starts with a semicolon because it is appended to an error message that is already complete.
constexpr const char* kSeeCheck =
    "; nothing was sent or applied, so the damage cannot reach your other machines. Run "
    "kavo-check to see it (kavo-check --salvage saves what can still be read)";

// The category an EntryContent names: its last member.
int categoryOf(std::string_view content) {
  // The end of the text is compared and no JSON is parsed, so this holds only while the category
  // is the last member and nothing follows the closing brace. Other content gives 0.
  static const std::pair<int, std::string_view> tails[] = {
      {timeentries::TypeCurrent, "\"category\":\"current\"}"},
      {timeentries::TypeRecent, "\"category\":\"recent\"}"},
      {timeentries::TypeArchive, "\"category\":\"archive\"}"}};
  for (const auto& [category, tail] : tails) {
    if (content.size() >= tail.size() && content.substr(content.size() - tail.size()) == tail) {
      return category;
    }
  }
  return 0;
}

// A database file that is gone or has no byte, while the last sync left
// entries in it, would make all of them count as deleted here: refused
// before kavo's start-up makes a new, empty file there.
Error checkFilesThere(const platform::Env& env, const SyncState& state) {
  if (state.applied.empty()) return Error();
  auto cfg = config::ReadConfig("kavo", env);
  if (!cfg.ok()) return Error();  // start-up reports what is wrong
  for (const DatabaseFile& f : LocateDatabaseFiles(cfg.value)) {
    size_t had = 0;
    // Counts the entries of the last sync that belong in this file by category: with 5 archived
    // and 2 recent ones, a file that holds only the archive gets 5.
    for (const auto& [uuid, content] : state.applied) {
      const int c = categoryOf(content);
      had += std::find(f.categories.begin(), f.categories.end(), c) != f.categories.end();
    }
    struct stat st {};
    const bool missing = ::stat(f.path.c_str(), &st) != 0;
    // A missing or empty file is accepted when the last sync left no entry in it. The size is
    // looked at only if stat succeeded.
    if (had == 0 || (!missing && st.st_size > 0)) continue;
    return Error::Damaged(f.path + (missing ? " is missing" : " is empty") +
                          ", but the last sync left " + std::to_string(had) + " entries in it" +
                          kSeeCheck +
                          ". If you removed it on purpose, run kavo-sync run "
                          "--accept-empty");
  }
  return Error();
}

}  // namespace

std::optional<int> Session::open(bool terminal, bool acceptEmpty,
                                 std::chrono::nanoseconds* gitTime) {
  folder = SyncFolderFor(ctx.env);
  // The lock first, so that the state read is the last one saved.
  auto there = platform::PathExists(folder.state());
  // Without a state file no lock is taken, and LoadState below reports that the machine is not set
  // up.
  if (there.ok() && there.value) {
    auto locked = FolderLock::Take(folder);
    if (!locked.ok()) return ReportError(ctx, kProgram, locked.err.message());
    // Moved into the Session, so the lock is kept beyond this block.
    lock = std::move(locked.value);
  }
  auto loaded = LoadState(folder.state());
  if (!loaded.ok()) return ReportError(ctx, kProgram, loaded.err.message());
  state = std::move(loaded.value);
  if (!acceptEmpty) {
    if (Error err = checkFilesThere(ctx.env, state))
      return ReportError(ctx, kProgram, err.message());
  }
  if (Error err = companion.start()) {
    return ReportError(ctx, kProgram,
                       "kavo's database cannot be opened (" + err.message() + ")" +
                           (err.IsDamaged() ? kSeeCheck : "; nothing was sent or applied"));
  }
  auto git = Git::Find(ctx.env, terminal);
  if (!git.ok()) return NoGit(ctx, git.err);
  git.value.countTimeIn(gitTime);
  clone.emplace(std::move(git.value), folder.repo(), state.branch, state.device, state.name);
  return std::nullopt;
}

platform::Result<std::vector<StoredEntry>> ReadWholeDatabase(timeentries::KavoDB& db) {
  auto read = timeentries::ReadEveryEntry(db);
  // Adds the advice on damage to the reader's own message, so callers can print it as it is.
  if (!read.ok()) return platform::Fail<std::vector<StoredEntry>>(read.err.message() + kSeeCheck);
  return read;
}

int NoGit(cmd::Context& ctx, const platform::Error& why) {
  ctx.err << why.message() << '\n';
  return 1;
}

std::map<std::string, std::string> MachineNames(const std::vector<DeviceLog>& logs) {
  std::map<std::string, std::string> names;
  // If an id came twice, the later name would stand.
  for (const DeviceLog& log : logs) names[log.id] = log.name;
  return names;
}

int64_t NowMs(const cmd::Context& ctx) {
  const platform::Time now = ctx.clock.now();
  // Fractions of a millisecond are cut off: 12 seconds and 345999999 nanoseconds give 12345.
  return now.unixSeconds() * 1000 + now.nanosecond() / 1000000;
}

}  // namespace kavo::tools::sync
