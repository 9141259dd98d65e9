#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/error.h"
#include "tools/sync/hybrid_clock.h"

namespace kavo::tools::sync {

// What kavo-sync keeps about this machine in its folder, beside the clone:
// who it is, where it syncs to, its clock, and the entries it last wrote
// to the database (to tell the changes made here since).
struct SyncState {
  std::string device;  // this machine's id
  std::string name;
  std::string remote;
  std::string branch;               // the branch synced, e.g. "main"
  HybridClock clock;                // never goes back
  std::optional<int64_t> lastSync;  // unix seconds of the last whole sync
  // Lines of this machine's log that have reached the remote.
  size_t pushedLines = 0;
  // Per other machine, the lines of its log already received.
  std::map<std::string, size_t> seenLines;
  // Per uuid, the EntryContent last written to (or found in) the
  // database by a sync.
  std::map<std::string, std::string, std::less<>> applied;
};

// The state file's text and back. The first line is a JSON object of the
// scalar fields; then one line "seen <id> <lines>" per machine and one
// "entry <uuid>\t<content>" per applied entry. A file that does not read
// so is reported as damaged, naming the line.
std::string StateText(const SyncState& state);
[[nodiscard]] platform::Result<SyncState> ParseState(const std::string& text);

// Loads the state file at `path`; "kavo-sync is not set up on this machine
// (run kavo-sync init REMOTE)" when there is none.
[[nodiscard]] platform::Result<SyncState> LoadState(const std::string& path);

// Replaces the state file whole (written beside it and renamed).
[[nodiscard]] platform::Error SaveState(const std::string& path, const SyncState& state);

}  // namespace kavo::tools::sync
