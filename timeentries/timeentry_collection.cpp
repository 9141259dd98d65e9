/*
 * Bounds-checked access, uuid search and insertion over the collection's vector; Push in the
 * header goes through Insert, so one range check serves both.
 */
#include "timeentries/timeentry_collection.h"

#include <cstddef>

namespace kavo::timeentries {

TimeEntry* TimeEntryCollection::Get(int pos) {
  if (pos < 0 || pos >= Length()) return nullptr;
  return &list_[static_cast<std::size_t>(pos)];
}

const TimeEntry* TimeEntryCollection::Get(int pos) const {
  if (pos < 0 || pos >= Length()) return nullptr;
  return &list_[static_cast<std::size_t>(pos)];
}

int TimeEntryCollection::Index(const TimeEntry& entry) const {
  for (int i = 0; i < Length(); ++i) {
    if (list_[static_cast<std::size_t>(i)].Equals(entry)) return i;
  }
  return -1;
}

void TimeEntryCollection::Insert(int pos, const TimeEntry& entry) {
  // pos == Length() is valid and appends: with three entries, 3 adds at the end and 4 is refused.
  if (pos < 0 || pos > Length()) {
    *out_ << "kavo: Attempted to insert time entry at invalid index\n";
    return;
  }
  list_.insert(list_.begin() + pos, entry);
}

}  // namespace kavo::timeentries
