#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"

namespace kavo::timeentries {

// One entry to add and the category it goes to (TypeCurrent, TypeRecent or
// TypeArchive).
struct ImportItem {
  int category = TypeRecent;
  TimeEntry entry;
};

struct ImportCounts {
  size_t imported = 0;
  size_t skipped = 0;  // start second already taken
};

// Told, while entries are laid out, how many of `total` are done.
using ImportProgress = std::function<void(size_t done, size_t total)>;

// Adds many entries at once, in the layout of model_timeentry.h. Both files
// are held for the whole call, as one kavo command holds them (main file
// first, then the archive), and each file gets all its new entries in one
// read-write transaction: all of them or, on failure, none.
//
// An item whose start, in whole seconds, is already taken by a stored entry
// of any category, or by an earlier item, is skipped and counted: nothing is
// ever overwritten. With `dryRun` the counts are the same and nothing is
// written.
//
// Tags are written so that reading gives them back in their order: the i-th
// tag goes to the i-th of the keys 0, 1, ... in byte order (0, 1, 10, 11, 2,
// ... for twelve tags), so an entry exported and imported again reads and
// is stored exactly as before.
//
// Errors: "Invalid database type: unknown" for another category (nothing
// written); the store's. Should the archive's transaction fail after the
// main file's was committed, the main file keeps its new entries; importing
// the same items again skips those and adds the rest.
[[nodiscard]] platform::Result<ImportCounts> ImportTimeEntries(
    KavoDB& db, const std::vector<ImportItem>& items, bool dryRun,
    const ImportProgress& progress = nullptr);

}  // namespace kavo::timeentries
