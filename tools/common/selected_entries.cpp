/*
 * Gathers the entries of one or more categories that a selection holds into a single list, newest
 * start first, and removes recent entries that an archived one repeats. LoadSelected splits the
 * load type with CategoriesOf and keeps pointers to the loaded entries, not copies.
 * CountArchivedOnce then thins such a list in place without changing the order of what stays.
 */
#include "tools/common/selected_entries.h"

#include <algorithm>
#include <set>
#include <string>

#include "timeentries/model.h"

namespace kavo::tools {

std::vector<int> CategoriesOf(int loadType) {
  std::vector<int> categories;
  for (int type : {timeentries::TypeCurrent, timeentries::TypeRecent, timeentries::TypeArchive}) {
    if ((loadType & type) != 0) categories.push_back(type);
  }
  return categories;
}

std::vector<StoredEntry> LoadSelected(cmd::App& app, const PeriodSelection& sel, int loadType) {
  std::vector<StoredEntry> kept;
  for (int category : CategoriesOf(loadType)) {
    for (const timeentries::TimeEntry& e : app.gdb->LoadTimeEntryCollection(category)) {
      if (sel.holds(e)) kept.push_back(StoredEntry{&e, category});
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const StoredEntry& a, const StoredEntry& b) {
    return a.entry->GetStart().after(b.entry->GetStart());
  });
  return kept;
}

bool CountArchivedOnce(std::vector<StoredEntry>& entries) {
  std::set<std::string> archived;
  for (const StoredEntry& e : entries) {
    // An empty uuid identifies nothing: if it were collected, one archived entry without a uuid
    // would drop every recent entry without one.
    if (e.category == timeentries::TypeArchive && !e.entry->GetUUID().empty()) {
      archived.insert(e.entry->GetUUID());
    }
  }
  const auto twice = [&](const StoredEntry& e) {
    return e.category == timeentries::TypeRecent && archived.count(e.entry->GetUUID()) > 0;
  };
  const auto kept = std::remove_if(entries.begin(), entries.end(), twice);
  const bool dropped = kept != entries.end();
  entries.erase(kept, entries.end());
  return dropped;
}

}  // namespace kavo::tools
