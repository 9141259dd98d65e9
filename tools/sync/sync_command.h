#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cmd/context.h"

namespace kavo::tools::sync {

// The moments of a sync at which a test may stop it, as a kill would.
enum class SyncStep {
  kLogWritten,       // this machine's new log lines are on disk
  kMainCommitted,    // the main file's transaction is committed
  kDatabaseWritten,  // both files are written
  kStateSaved,       // the sync state is saved
  kCommitted,        // the log is committed in the clone
  kBeforePush,       // about to push
};

// Seams for tests and benchmarks. `proceed` is asked at every step; false
// stops the sync there at once (exit code kStopped), leaving everything as
// it is. `gitTime`, when set, gets the time the git commands took added.
struct SyncHooks {
  std::function<bool(SyncStep)> proceed;
  std::chrono::nanoseconds* gitTime = nullptr;
};
inline constexpr int kStopped = 9;

// kavo-sync with the arguments after the program name:
//   init REMOTE [--name NAME]   set this machine up to sync through REMOTE
//   (none), run [--dry-run]     one whole sync
//   status                      this machine, the remote, what waits
// Returns the exit code: 0 when done, 1 on any failure (with a line on
// ctx.err), also when the sync was recorded here but could not be pushed.
int runSync(const std::vector<std::string>& args, cmd::Context& ctx, bool terminal,
            const SyncHooks& hooks = {});

}  // namespace kavo::tools::sync
