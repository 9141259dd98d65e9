#pragma once

#include <vector>

#include "cmd/app.h"
#include "timeentries/timeentry.h"
#include "tools/common/period_selection.h"

namespace kavo::tools {

// An entry with the category it is stored in. The entry is the one in the
// database's cache (KavoDB::LoadTimeEntryCollection), valid while the App is.
struct StoredEntry {
  const timeentries::TimeEntry* entry;
  int category;
};

// The categories (TypeCurrent, TypeRecent, TypeArchive) that `loadType`, a
// category or a selector such as TypeAll, names, in the order of AllTypes.
std::vector<int> CategoriesOf(int loadType);

// The entries of the categories in `loadType` that `sel` holds, newest
// start first (entries with the same start in the order of the categories).
// REQUIRES: start-up succeeded on `app`.
std::vector<StoredEntry> LoadSelected(cmd::App& app, const PeriodSelection& sel, int loadType);

// Drops each recent entry whose uuid an archived entry of `entries` holds
// too (an archive cut between its two steps): the archive's copy counts.
// Returns whether any was dropped.
bool CountArchivedOnce(std::vector<StoredEntry>& entries);

}  // namespace kavo::tools
