#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "timeentries/model.h"
#include "timeentries/start_second_runs.h"
#include "timeentries/start_second_set.h"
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

// What a dry run counts with: the start seconds, of the stored entries and
// of the items each, are kept `memoryValues` at a time in memory (8 bytes
// each), the rest in runs in one file that `openScratch` makes when first
// needed (none: a dry run larger than memory fails).
struct DryRunSpace {
  size_t memoryValues = size_t{1} << 20;
  RunScratch::Opener openScratch;
};

// Adds entries in batches to both files, held from Begin to the session's
// end as one kavo command holds them (main file first, then the archive),
// so no other kavo process can take a start in between. Each Add gives
// each file its new entries of the batch in one read-write transaction:
// all of them or, on failure, none; earlier batches stay. A cut import is
// finished by importing the same items again: the ones present are
// skipped.
//
// An item whose start, in whole seconds, is already taken by a stored entry
// of any category, or by an earlier item, is skipped and counted: nothing is
// ever overwritten. The taken starts are kept as 8 bytes each. With
// `dryRun` nothing is written and the counts, the same, are known at Finish:
// memory stays within `space`'s bound whatever the number of items, since
// only the distinct starts are counted at the end.
//
// Tags are written so that reading gives them back in their order: the i-th
// tag goes to the i-th of the keys 0, 1, ... in byte order (0, 1, 10, 11, 2,
// ... for twelve tags), so an entry exported and imported again reads and
// is stored exactly as before.
//
// Errors: "Invalid database type: unknown" for another category (nothing
// of the batch written); the store's. Should the archive's transaction fail
// after the main file's was committed, the main file keeps its new entries
// of the batch.
class ImportSession {
 public:
  [[nodiscard]] static platform::Result<std::unique_ptr<ImportSession>> Begin(
      KavoDB& db, bool dryRun, DryRunSpace space = {});
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  // Adds one batch; `progress` is told of the batch's written entries.
  [[nodiscard]] platform::Error Add(const std::vector<ImportItem>& items,
                                    const ImportProgress& progress = nullptr);
  // The counts of every batch written so far (none yet in a dry run).
  const ImportCounts& counts() const { return counts_; }
  // Ends the session: the counts of every batch added. A dry run's fail
  // when its scratch file cannot be written or read.
  [[nodiscard]] platform::Result<ImportCounts> Finish();

 private:
  ImportSession(KavoDB& db, bool dryRun, DryRunSpace space);

  KavoDB::Hold hold_;
  bool dryRun_;
  store::DB* main_ = nullptr;
  store::DB* archive_ = nullptr;
  StartSecondSet taken_;
  ImportCounts counts_;
  // A dry run's: the starts of the stored entries and of every item added.
  RunScratch scratch_;
  StartSecondRuns storedStarts_;
  StartSecondRuns itemStarts_;
  size_t items_ = 0;
};

// All items as one batch of an ImportSession.
[[nodiscard]] platform::Result<ImportCounts> ImportTimeEntries(
    KavoDB& db, const std::vector<ImportItem>& items, bool dryRun,
    const ImportProgress& progress = nullptr);

}  // namespace kavo::timeentries
