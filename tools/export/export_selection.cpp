#include "tools/export/export_selection.h"

#include <algorithm>
#include <set>
#include <string>

#include "cmd/list_selection.h"
#include "cmd/timer_refs.h"
#include "timeentries/model.h"

namespace kavo::tools {

std::vector<StoredEntry> SelectForExport(cmd::App& app, const std::vector<std::string>& words,
                                         ExportScope scope, const platform::Time& now) {
  using namespace timeentries;
  cmd::ListSelection sel = cmd::pullListSelection(app, words);
  if (sel.end.isZero()) sel.end = now;
  // list's default filter stands for "no period given": here that means
  // everything, not today's entries.
  const bool period = !sel.useDefaultFilter;

  std::vector<int> categories{TypeCurrent, TypeRecent, TypeArchive};
  if (scope == ExportScope::kArchive ||
      (scope == ExportScope::kDefault && period && sel.loadType == TypeArchive)) {
    categories = {TypeArchive};
  } else if (scope == ExportScope::kDefault && period) {
    categories = {TypeCurrent, TypeRecent};
  }

  std::vector<StoredEntry> kept;
  for (int category : categories) {
    for (const TimeEntry& e : app.gdb->LoadTimeEntryCollection(category)) {
      const bool wanted = period ? cmd::isSelected(sel, now, e) : cmd::hasEveryTag(e, sel.tags);
      if (wanted) kept.push_back(StoredEntry{&e, category});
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
