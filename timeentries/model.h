#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "store/db.h"
#include "timeentries/entry_bucket.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::timeentries {

using platform::Error;
using platform::Result;

// Categories: each is a top-level bucket. Running entries live in
// "current" and finished ones in "recent" of the main file; archived ones
// in "archive" of the archive file.
inline constexpr int TypeCurrent = 1;
inline constexpr int TypeRecent = 2;
inline constexpr int TypeArchive = 4;
// Selectors that load several categories: current then recent, and all
// three. Selectors are compared as whole numbers: 5 or 6 select nothing.
inline constexpr int TypeNoArchive = 3;
inline constexpr int TypeAll = 7;

// "current", "recent", "archive" for 1, 2, 4; "unknown" for anything else.
std::string TypeToString(int type);

class KavoDB;

// Opens the time-entry database in `directory` ("/" is appended when
// missing): creates missing files and the top-level buckets "settings",
// "current", "recent" (main file) and "archive" (archive file), leaving
// existing ones as they are. An empty directory fails with "No database
// directory given". On failure prints the error's text as one line
// on `out` and returns it with a null value. `options` null means the
// store's defaults; tests and benchmarks pass their own.
[[nodiscard]] Result<std::unique_ptr<KavoDB>> LoadDatabase(
    std::string directory, std::string mainFile, std::string archiveFile, std::ostream& out,
    const store::kv::Options* options = nullptr);

// Opens the time-entry database in `directory` for reading only: both
// files are opened read-only under a shared lock (the store's read_only
// option, whatever `options` says), nothing is created or written, and
// each file is tried once now (unless `tryFiles` is false), so that a
// missing, empty or damaged one fails here with an error naming its path.
// Writes through the result fail.
[[nodiscard]] Result<std::unique_ptr<KavoDB>> OpenDatabaseReadOnly(
    std::string directory, std::string mainFile, std::string archiveFile,
    const store::kv::Options* options = nullptr, bool tryFiles = true);

// The time-entry database: entries kept in two store files, each entry a
// sub-bucket of its category's bucket named by the timestamp text of its
// start (see model_timeentry.h for the layout).
//
// Files are held (open and locked, see store::DB) from their first use
// within a Hold to the end of that Hold, so another kavo process cannot
// come between the reads and writes made under it: it waits for the lock.
// Every operation holds what it uses for its own duration; a command that
// changes entries holds one Hold from its first read of entries to its
// last write. The main file is always taken before the archive file, so
// two processes never wait for each other; when both names lead to one
// file (by device and inode), that file is held once for both.
//
// Every change of an entry is whole or absent: a save is one transaction
// (uuid, start, end and the whole tag list), and so is a move within one
// file. A move between the files writes the destination in one
// transaction, then removes the source in another; an entry found in both
// afterwards (the second was cut short) is finished by the next move, which
// saves over its own copy.
//
// Saving never replaces an entry by a different one: a save onto a start
// whose bucket holds another uuid is refused with "An entry starting at
// <start text> already exists" and changes nothing.
//
// Single-threaded. Not copyable: LoadTimeEntryCollection hands out
// references into the object.
class KavoDB {
 public:
  KavoDB(const KavoDB&) = delete;
  KavoDB& operator=(const KavoDB&) = delete;
  ~KavoDB();

  // The categories in the order every walk over all of them takes.
  const std::vector<int> AllTypes{TypeCurrent, TypeRecent, TypeArchive};

  // Directory of both files, ending in "/"; the two file names in it.
  const std::string& Path() const { return path; }
  const std::string& Filename() const { return filename; }
  const std::string& Arch() const { return arch; }

  // Keeps every file that operations of `kdb` take held until it ends.
  // Holds nest; the outermost one releases the files (nothing is held
  // between them). Files are taken at first use, not here.
  class [[nodiscard]] Hold {
   public:
    explicit Hold(KavoDB& kdb) : kdb_(kdb) { ++kdb_.holds_; }
    ~Hold() {
      if (--kdb_.holds_ == 0) kdb_.releaseFiles();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    KavoDB& kdb_;
  };

  // True while a file is held: only inside a Hold.
  bool HoldsFiles() const { return db != nullptr; }

  // The entries of `selector`, loaded on first request and cached for the
  // life of this object: later calls with the same selector return the
  // same collection, never refreshed (saves in between are not seen).
  // TypeNoArchive: running entries then finished ones; TypeAll: then the
  // archived ones; each category newest start text first. Entries that
  // cannot be read are left out; an unknown selector gives an empty
  // collection. The reference stays valid for the life of this object.
  TimeEntryCollection& LoadTimeEntryCollection(int selector);

  // How many times a load of entries has left something out since this
  // object was made: an entry that could not be read, or a category's
  // bucket that could not be walked (or opened) at all.
  size_t ReadFaults() const { return readFaults_; }

  // Makes `entries` what LoadTimeEntryCollection(selector) gives from now
  // on, for a program that has read the files its own way (the companions'
  // walk that goes on past damage).
  void KeepCollection(int selector, TimeEntryCollection entries);

  // What LoadTimeEntryCollection(selector) would load, less entries that
  // cannot start later than `bound`: running entries are all read; in the
  // other categories only the entry buckets whose names sort at or after
  // LeastNameStartingAfter(bound) (model_timeentry.h), and those before
  // every timestamp text. It holds, in the same order, every entry of the
  // full load that starts after `bound` and is stored under the text of
  // its start, as kavo stores every entry, and possibly some earlier ones.
  // Read on every call; not cached.
  TimeEntryCollection LoadTimeEntriesStartingAfter(int selector, const platform::Time& bound);

  // The entries that `keep` accepts of those LoadTimeEntriesStartingAfter
  // (selector, *bound) gives, or without a bound LoadTimeEntryCollection
  // (selector), in the same order, judged while the files are walked: only
  // the accepted ones become TimeEntry values. Unreadable entries and
  // categories that cannot be walked are left out and counted in
  // ReadFaults, as the load counts them. Read on every call; not cached.
  TimeEntryCollection SelectTimeEntries(int selector, const std::optional<platform::Time>& bound,
                                        const std::function<bool(const EntryView&)>& keep);

  // The distinct tags of the entries LoadTimeEntryCollection(selector)
  // would load, in byte order, taken straight from the walk (one string
  // per distinct tag). Faults are counted as the load counts them. Read on
  // every call; not cached.
  std::vector<std::string> DistinctTags(int selector);

  // The collection LoadTimeEntryCollection has loaded for `selector` in
  // this object, or null when it has not been asked for it; loads nothing.
  const TimeEntryCollection* LoadedCollection(int selector) const;

  // The finished, non-archived entry whose start text is greatest. Errors:
  // "No recent time entries found", the store's, those of dbGetTimeEntry.
  [[nodiscard]] Result<TimeEntry> GetLatestTimeEntry();

  // Saves in "current" when the entry is running, else in "recent". Copies
  // of the entry in other categories stay.
  Error SaveTimeEntry(const TimeEntry& entry);

  // SaveTimeEntry of an entry just made, refused with "An entry starting at
  // <start> already exists" when any category, the archive included, holds
  // an entry at its start: a later stop, archive or modify of either would
  // meet the other and be refused.
  Error SaveNewTimeEntry(const TimeEntry& entry);

  // The refusal of SaveNewTimeEntry for an entry starting at `start`, or no
  // error when no category holds an entry there.
  Error CheckNewStart(const platform::Time& start);

  // Saves `entry` under its start in `category` (1, 2 or 4), replacing a
  // stored entry with the same uuid, tags included, in one transaction.
  // Errors: "Invalid database type: unknown"; "An entry starting at
  // <start> already exists" when that bucket holds another uuid; the
  // store's. Nothing changes on error.
  Error SaveTimeEntryType(int category, const TimeEntry& entry);

  // Moves a finished entry from "recent" to "archive". Errors: "Couldn't
  // find timer to remove in the given bucket" when "recent" does not hold
  // this entry (same start and uuid); the clash error of
  // SaveTimeEntryType when "archive" holds another entry at that start.
  // Both are checked before anything changes; the entry is written to the
  // archive before it is removed from "recent", so an interruption leaves
  // a copy in both rather than in neither (an archive copy with this uuid
  // is saved over).
  Error ArchiveTimeEntry(const TimeEntry& entry);

  // Stores the entry again where its state says (SaveTimeEntry's category)
  // and removes it from the category it came from: the first of AllTypes
  // holding this entry (same start and uuid). Errors: "Given time entry has
  // no uuid"; "Couldn't find Time Entry to Remove" when no category holds
  // it; the clash error when the destination holds another entry at that
  // start. Checked before anything changes; a move within the main file is
  // one transaction, one between the files is written before removed.
  Error UpdateTimeEntry(const TimeEntry& entry);

  // Removes the entry bucket named by the entry's start text from the first
  // category of AllTypes that holds a readable entry there (the uuid is not
  // compared). Error: "Couldn't find Time Entry to Remove".
  Error RemoveTimeEntry(const TimeEntry& entry);

  // Removes the entry bucket named by the entry's start text from
  // `category`. Errors: "Couldn't find timer to remove in the given
  // bucket" when no readable entry is there; "Invalid database type:
  // unknown"; the store's.
  Error RemoveTimeEntryFromCategory(const TimeEntry& entry, int category);

  // The entry stored under `startText` in `selector` (1, 2, 4; TypeAll
  // tries them in order). Errors: "Couldn't find time entry" (TypeAll),
  // "Invalid database type: unknown", "Unable to read entry uuid" (also
  // for a missing bucket), "Unable to read entry start time", "Unable to
  // read entry end time", "Unable to read entry tags". Tags come back in
  // the numeric order of their keys, the order they were saved in.
  [[nodiscard]] Result<TimeEntry> dbGetTimeEntry(int selector, const std::string& startText);

  // Every readable entry of `selector`, each category in descending byte
  // order of the bucket names; unreadable ones are skipped, failures give
  // an empty list.
  std::vector<TimeEntry> dbGetAllTimeEntries(int selector);

  // True when dbGetTimeEntry(category, start text of entry) succeeds.
  bool dbTimeEntryIsInCategory(const TimeEntry& entry, int category);

 private:
  friend Result<std::unique_ptr<KavoDB>> OpenDatabaseReadOnly(std::string directory,
                                                              std::string mainFile,
                                                              std::string archiveFile,
                                                              const store::kv::Options* options,
                                                              bool tryFiles);
  friend Result<std::unique_ptr<KavoDB>> LoadDatabase(std::string directory, std::string mainFile,
                                                      std::string archiveFile, std::ostream& out,
                                                      const store::kv::Options* options);

  KavoDB(std::string dir, std::string mainFile, std::string archiveFile,
         const store::kv::Options* options);
  // The bulk writer of model_import.cpp takes the files as the operations
  // here do (fileOf).
  friend class ImportWriter;
  // So does the reader and writer of model_sync.cpp.
  friend class SyncFiles;

  Error initDatabase();

  // The held file of `category`, taken now when not held yet: 1 and 2 the
  // main file, 4 the archive file (the main file taken first); others
  // "Invalid database type: unknown". Call only inside a Hold.
  Result<store::DB*> fileOf(int category);
  void releaseFiles();

  // Moves the entry from category `from` to `to`, as UpdateTimeEntry
  // describes. REQUIRES: `from` holds it; inside a Hold.
  Error moveEntry(const TimeEntry& entry, int from, int to);

  // True when `category` holds this entry (same start text and uuid).
  bool holdsEntry(int category, const TimeEntry& entry);
  // Calls readOne(bucket) for the entry buckets of `category` in
  // ascending order of names: all of them, or with `from` those whose
  // names sort at or after it or before every timestamp text; "current" is
  // always walked whole. An error of readOne (an entry that cannot be
  // read) is counted in readFaults_ and the walk goes on. False, and
  // counted, when the category cannot be walked to its end. A template
  // (model_timeentry.cpp, where each use is): readOne is called per entry.
  template <typename ReadOne>
  bool walkEntryBuckets(int category, std::string_view from, ReadOne&& readOne);
  // Calls fn(category) for each category `selector` names, in AllTypes
  // order.
  void forEachCategory(int selector, const std::function<void(int)>& fn);
  // Appends the readable entries of `category`, greatest start text first
  // (walkEntryBuckets); nothing when the walk fails.
  void appendCategoryEntries(int category, std::vector<TimeEntry>& out);

  // The files held now; archDb is db itself when both names lead to one
  // file.
  std::shared_ptr<store::DB> db;
  std::shared_ptr<store::DB> archDb;
  int holds_ = 0;  // Holds alive
  size_t readFaults_ = 0;
  std::string path;
  std::string filename;
  std::string arch;
  std::map<int, TimeEntryCollection> TypeCollections;
  std::optional<store::kv::Options> options;
};

}  // namespace kavo::timeentries
