/*
 * Turns list's words and the scope into one sorted list of entries. The words decide whether there
 * is a period, the two together decide which categories are loaded, and each loaded entry is then
 * tested against period and tags, or against tags alone.
 */
#include "tools/export/export_selection.h"

#include <algorithm>

#include "cmd/list_selection.h"
#include "cmd/timer_refs.h"
#include "timeentries/model.h"

namespace kavo::tools {

std::vector<StoredEntry> SelectForExport(cmd::App& app, const std::vector<std::string>& words,
                                         ExportScope scope, const platform::Time& now) {
  using namespace timeentries;
  cmd::ListSelection sel = cmd::pullListSelection(app, words);
  // A selection without an end runs up to now.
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
  // Being stable, the sort keeps entries with equal starts in loading order: current, recent,
  // archive.
  std::stable_sort(kept.begin(), kept.end(), [](const StoredEntry& a, const StoredEntry& b) {
    return a.entry->GetStart().after(b.entry->GetStart());
  });
  return kept;
}

}  // namespace kavo::tools
