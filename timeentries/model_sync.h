#pragma once

#include <functional>
#include <vector>

#include "platform/error.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"

// Reading and writing every entry at once, for a program that keeps the
// entries of both files equal to a list worked out elsewhere (kavo-sync).
// Both run inside the caller's KavoDB::Hold, so that no kavo command comes
// between the read and the write.
namespace kavo::timeentries {

// An entry and the category that holds it (TypeCurrent, TypeRecent or
// TypeArchive).
struct StoredEntry {
  int category = TypeRecent;
  TimeEntry entry;
};

// Every entry of both files, the main file first. Unlike the listings,
// which leave out what they cannot read, this fails at the first page,
// bucket or entry that cannot be read, naming the file and, for an entry,
// its bucket: a caller that treats a missing entry as deleted must know
// the list is whole. REQUIRES: inside a Hold of `db`.
[[nodiscard]] platform::Result<std::vector<StoredEntry>> ReadEveryEntry(KavoDB& db);

// Entry buckets to remove (found by category and start text) and entries
// to write whole (kavo's own entry writer, over whatever bucket their start
// names). An entry moved between categories is in both lists.
struct EntryChanges {
  std::vector<StoredEntry> remove;
  std::vector<StoredEntry> put;
  bool empty() const { return remove.empty() && put.empty(); }
};

// Called between two transactions of ApplyEntryChanges with the number
// of transactions committed so far; for tests that stop a run there.
using BetweenCommits = std::function<bool(int committed)>;

// Writes `changes`: first the main file in one transaction (its removals
// and writes, but not the removal of an entry that goes to the archive),
// then the archive file in one, then, only when an entry went from the
// main file to the archive, that removal in a last one. An entry moving
// between the files is therefore written before its old copy is removed:
// wherever this stops, every entry is in one file or in both, never in
// neither. `between` returning false stops there, as a kill would.
// REQUIRES: inside a Hold of `db`.
[[nodiscard]] platform::Error ApplyEntryChanges(KavoDB& db, const EntryChanges& changes,
                                                const BetweenCommits& between = nullptr);

}  // namespace kavo::timeentries
