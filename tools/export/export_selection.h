#pragma once

#include <string>
#include <vector>

#include "cmd/app.h"
#include "platform/time.h"
#include "timeentries/timeentry.h"

namespace kavo::tools {

// An entry with the category it is stored in. The entry is the one in the
// database's cache (KavoDB::LoadTimeEntryCollection), valid while the App is.
struct StoredEntry {
  const timeentries::TimeEntry* entry;
  int category;
};

// Which categories kavo-export reads besides the words.
enum class ExportScope {
  kDefault,  // every category without a period, else list's own
  kArchive,  // --archive: the archive only
  kAll,      // --all: running, finished and archived
};

// The entries kavo-export writes for `words`, newest start first. The words
// are kavo list's, read by list's own code (pullListSelection): +tag,
// :day, :week, :month, :year, a range, "arch...". With a period or range
// the entries are those list shows for it (running and finished ones, or
// the archive's after "arch" or with kArchive; every category with kAll);
// without one, every entry of the categories of `scope` (all three by
// default), running ones included. Every +tag given must be present.
// REQUIRES: start-up succeeded on `app`.
std::vector<StoredEntry> SelectForExport(cmd::App& app, const std::vector<std::string>& words,
                                         ExportScope scope, const platform::Time& now);

// Drops each recent entry whose uuid an archived entry of `entries` holds
// too (an archive cut between its two steps): the archive's copy counts.
// Returns whether any was dropped.
bool CountArchivedOnce(std::vector<StoredEntry>& entries);

}  // namespace kavo::tools
