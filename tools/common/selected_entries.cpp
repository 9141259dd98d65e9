#include "tools/common/selected_entries.h"

#include <algorithm>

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

}  // namespace kavo::tools
