#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "tools/sync/change_line.h"

// The machines' files in the clone: devices/<id>.jsonl (the log of one
// machine's changes, appended to only by that machine) and
// devices/<id>.json ({"name": "<machine name>"}).
namespace kavo::tools::sync {

inline constexpr const char* kDevicesDir = "devices";

struct DeviceLog {
  std::string id;
  std::string name;  // the id when the machine gave none
  std::vector<Change> changes;
};

// Every machine's log and name in `repo`, in the order of their ids,
// checked line by line (ParseChangeLine). Nothing but regular files named
// by a device id may lie in devices/; a link, a folder, another name, a
// file larger than 1 GiB or a bad line is an error naming the file (and
// line): "devices/<id>.jsonl line 3: not JSON". No devices/ folder gives
// no logs.
//
// Checking every line of every log at every sync would cost more than the
// rest of a sync, and the logs only grow: `checkedDir`, when given, keeps
// a copy of each log as it was last read whole and found good, and the
// lines of a log that begin with that copy, byte for byte, are read
// without being checked again (ReadCheckedLine). A log that no longer
// begins so (its history rewritten) is checked whole. With `keepChecked`
// the copies are brought up to date once every log is read.
[[nodiscard]] platform::Result<std::vector<DeviceLog>> ReadDeviceLogs(
    const std::string& repo, const std::string& checkedDir = "", bool keepChecked = false);

// The path of this machine's log or name file in `repo`.
std::string LogPath(const std::string& repo, const std::string& id);
std::string NamePath(const std::string& repo, const std::string& id);

// Makes sure this machine's log ends with a whole line, cutting off what a
// write cut short left after the last newline.
[[nodiscard]] platform::Error RepairLogTail(const std::string& path);

// Appends `lines` (each ending in "\n") to this machine's log and syncs
// it; never follows a link there.
[[nodiscard]] platform::Error AppendToLog(const std::string& path, const std::string& lines);

// Writes this machine's name file, unless it already says `name`.
[[nodiscard]] platform::Error WriteNameFile(const std::string& path, const std::string& name);

}  // namespace kavo::tools::sync
