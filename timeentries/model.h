#pragma once

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "store/db.h"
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

// The time-entry database: entries kept in two store files, each entry a
// sub-bucket of its category's bucket named by the timestamp text of its
// start (see model_timeentry.h for the layout).
//
// Every operation uses a file for its whole duration: the first use opens
// and locks the file, the last use of the operation closes it again, so
// another kavo process cannot write between the store calls of one
// operation (it waits for the lock). Where both files are needed the main
// file is always taken first. Nothing is held open between operations.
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

  // Use counts of the two files; 0 between operations.
  int MainUseCount() const { return dbOpened; }
  int ArchiveUseCount() const { return dbArchOpened; }

  // The entries of `selector`, loaded on first request and cached for the
  // life of this object: later calls with the same selector return the
  // same collection, never refreshed (saves in between are not seen).
  // TypeNoArchive: running entries then finished ones; TypeAll: then the
  // archived ones; each category newest start text first. Entries that
  // cannot be read are left out; an unknown selector gives an empty
  // collection. The reference stays valid for the life of this object.
  TimeEntryCollection& LoadTimeEntryCollection(int selector);

  // The collection LoadTimeEntryCollection has loaded for `selector` in
  // this object, or null when it has not been asked for it; loads nothing.
  const TimeEntryCollection* LoadedCollection(int selector) const;

  // The finished, non-archived entry whose start text is greatest. Errors:
  // "No recent time entries found", the store's, those of dbGetTimeEntry.
  [[nodiscard]] Result<TimeEntry> GetLatestTimeEntry();

  // Saves in "current" when the entry is running, else in "recent". Copies
  // of the entry in other categories stay.
  Error SaveTimeEntry(const TimeEntry& entry);

  // Saves `entry` under its start in `category` (1, 2 or 4), replacing a
  // stored entry with the same uuid, tags included. Errors: "Invalid
  // database type: unknown"; "An entry starting at <start> already exists"
  // when that bucket holds another uuid (nothing changes); the store's
  // error of any write (uuid, start, end, the tags), which may leave the
  // writes before it in place.
  Error SaveTimeEntryType(int category, const TimeEntry& entry);

  // Moves a finished entry from "recent" to "archive". Errors: "Couldn't
  // find timer to remove in the given bucket" when "recent" does not hold
  // this entry (same start and uuid); the clash error of
  // SaveTimeEntryType when "archive" holds another entry at that start.
  // Both are checked before anything changes; the entry is written to the
  // archive before it is removed from "recent", so an interruption leaves
  // a copy in both rather than in neither.
  Error ArchiveTimeEntry(const TimeEntry& entry);

  // Stores the entry again where its state says (SaveTimeEntry's category)
  // and removes it from the category it came from: the first of AllTypes
  // holding this entry (same start and uuid). Errors: "Given time entry has
  // no uuid"; "Couldn't find Time Entry to Remove" when no category holds
  // it; the clash error when the destination holds another entry at that
  // start. Checked before anything changes; written before removed.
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
  friend Result<std::unique_ptr<KavoDB>> LoadDatabase(std::string directory, std::string mainFile,
                                                      std::string archiveFile, std::ostream& out,
                                                      const store::kv::Options* options);
  friend class FileUse;

  KavoDB(std::string dir, std::string mainFile, std::string archiveFile,
         const store::kv::Options* options);

  Error initDatabase();

  // Use counts. A rise from 0 makes a fresh handle (Create) and opens it;
  // a fall to 0 closes it. A failed open leaves the count unchanged.
  // openFile and closeFile do this for one handle, its count and its file
  // name; the four below apply them to the main and the archive file.
  Error openFile(std::unique_ptr<store::DB>& handle, int& count, const std::string& name);
  Error closeFile(const std::unique_ptr<store::DB>& handle, int& count);
  Error openDatabase();
  Error closeDatabase();
  Error openArchiveDatabase();
  Error closeArchiveDatabase();
  // 1 and 2: the main file, 4: the archive file; others "Invalid database
  // type: unknown".
  Result<store::DB*> openDBType(int category);
  Error closeDBType(int category);

  // True when `category` holds this entry (same start text and uuid).
  bool holdsEntry(int category, const TimeEntry& entry);
  // The clash error when `category` holds another uuid at the entry's start
  // (a bucket whose end is missing, left by a save cut short, holds none).
  Error checkNoOtherEntryAt(store::DB& store, int category, const TimeEntry& entry);
  // Appends the readable entries of `category`, greatest start text first.
  void appendCategoryEntries(int category, std::vector<TimeEntry>& out);

  std::unique_ptr<store::DB> db;
  std::unique_ptr<store::DB> archDb;
  int dbOpened = 0;
  int dbArchOpened = 0;
  std::string path;
  std::string filename;
  std::string arch;
  std::map<int, TimeEntryCollection> TypeCollections;
  std::optional<store::kv::Options> options;
  // Both names lead to one file: the archive shares the main handle.
  bool sharedFile = false;
};

}  // namespace kavo::timeentries
