#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/error.h"
#include "timeentries/model_sync.h"
#include "tools/common/companion_app.h"
#include "tools/sync/clone.h"
#include "tools/sync/device_logs.h"
#include "tools/sync/sync_command.h"
#include "tools/sync/sync_folder.h"
#include "tools/sync/sync_state.h"

namespace kavo::tools::sync {

inline constexpr const char* kProgram = "kavo-sync";

// What run and status start from: kavo's own start-up, the folder (locked),
// the state and the clone. Errors are printed as one line on ctx.err.
struct Session {
  explicit Session(cmd::Context& c) : ctx(c), companion(c) {}
  cmd::Context& ctx;
  CompanionApp companion;
  SyncFolder folder;
  FolderLock lock;
  SyncState state;
  std::optional<Clone> clone;

  // Sets everything up; on failure the exit code (1), its line printed.
  // Refuses, unless `acceptEmpty`, when a database file the last sync left
  // entries in is missing or has no byte.
  // git's time is added to *gitTime when it is given.
  std::optional<int> open(bool terminal, bool acceptEmpty,
                          std::chrono::nanoseconds* gitTime = nullptr);
  timeentries::KavoDB& db() { return *companion.app().gdb; }
  std::string ownLog() const { return LogPath(folder.repo(), state.device); }
  // Every machine's log, checked (ReadDeviceLogs, with the folder's copies
  // of the logs found good; `keep` brings them up to date).
  [[nodiscard]] platform::Result<std::vector<DeviceLog>> logs(bool keep) const {
    return ReadDeviceLogs(folder.repo(), folder.checked(), keep);
  }
};

// Every entry of both files, refusing (with the message the user sees)
// when anything cannot be read. REQUIRES: a Hold.
[[nodiscard]] platform::Result<std::vector<timeentries::StoredEntry>> ReadWholeDatabase(
    timeentries::KavoDB& db);

// Prints why git cannot be run: the bare line "kavo-sync needs git (apt
// install git)" when it is not there. Returns 1.
int NoGit(cmd::Context& ctx, const platform::Error& why);

// The names of the machines (id -> name) in `logs`.
std::map<std::string, std::string> MachineNames(const std::vector<DeviceLog>& logs);

// The wall clock in milliseconds since 1970.
int64_t NowMs(const cmd::Context& ctx);

int runInit(const std::vector<std::string>& args, cmd::Context& ctx, bool terminal);
int runRun(cmd::Context& ctx, bool terminal, bool dryRun, bool acceptEmpty, const SyncHooks& hooks);
int runStatus(cmd::Context& ctx, bool terminal);

}  // namespace kavo::tools::sync
