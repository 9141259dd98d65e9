#pragma once

#include <iostream>
#include <ostream>
#include <utility>
#include <vector>

#include "timeentries/timeentry.h"

namespace kavo::timeentries {

// An ordered list of time entries held by value, in insertion order (nothing
// here sorts). Inserting stores a copy of the entry: its uuid, start and end
// are the collection's own, while its TagCollection stays shared with the
// original. Positions count from 0.
//
// An invalid position given to Insert is reported by one line on the
// collection's output stream (standard output unless SetOutput names
// another) and otherwise ignored; "*out" must remain live while the
// collection may use it.
class TimeEntryCollection {
 public:
  TimeEntryCollection() = default;
  // The entries themselves, in their order (moved in, not copied).
  explicit TimeEntryCollection(std::vector<TimeEntry> entries) : list_(std::move(entries)) {}

  int Length() const { return static_cast<int>(list_.size()); }

  // The collection's own element at `pos` when 0 <= pos < Length(), else
  // nullptr. Changes through the pointer change the collection's element.
  // The pointer stays valid until the collection is next changed.
  TimeEntry* Get(int pos);
  const TimeEntry* Get(int pos) const;

  // Position of the first element that Equals `entry` (same uuid), or -1.
  int Index(const TimeEntry& entry) const;

  // Inserts a copy of `entry` at `pos`; later elements move one place back.
  // Valid positions are 0..Length(). Otherwise prints "kavo: Attempted to
  // insert time entry at invalid index" and leaves the collection unchanged.
  void Insert(int pos, const TimeEntry& entry);

  // Appends a copy of `entry` (Insert at Length()).
  void Push(const TimeEntry& entry) { Insert(Length(), entry); }

  // The elements in order, for iteration.
  const std::vector<TimeEntry>& List() const { return list_; }
  std::vector<TimeEntry>::iterator begin() { return list_.begin(); }
  std::vector<TimeEntry>::iterator end() { return list_.end(); }
  std::vector<TimeEntry>::const_iterator begin() const { return list_.begin(); }
  std::vector<TimeEntry>::const_iterator end() const { return list_.end(); }

  // Where the invalid-position line goes. REQUIRES: out != nullptr.
  void SetOutput(std::ostream* out) { out_ = out; }

 private:
  std::vector<TimeEntry> list_;
  std::ostream* out_ = &std::cout;
};

}  // namespace kavo::timeentries
