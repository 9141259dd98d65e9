/*
 * Reads the stored entries of all categories into one list, and writes a set of removals and puts
 * back across the main file and the archive. Reading stops at the first failure and then returns
 * an empty list with the error, never a partial one. Writing first sorts the changes by file and
 * then runs up to three transactions in a fixed order. Both sides address an entry by its category
 * and the text of its start, so two entries of one category cannot share a start.
 */
#include "timeentries/model_sync.h"

#include <set>
#include <string>
#include <utility>

#include "timeentries/entry_bucket.h"
#include "timeentries/model_timeentry.h"

namespace kavo::timeentries {

using platform::Error;

// Takes the files as KavoDB's own operations take them.
class SyncFiles {
 public:
  static platform::Result<store::DB*> fileOf(KavoDB& db, int category) {
    return db.fileOf(category);
  }
};

namespace {

bool inMainFile(int category) { return category != TypeArchive; }

// Entries gather in a local list and reach `out` only after the whole category was walked, so a
// failure adds nothing to it.
Error readCategory(store::DB& file, int category, std::vector<StoredEntry>& out) {
  std::vector<TimeEntry> read;
  Error bad;
  const Error err = file.ForEachSubBucket(
      {TypeToString(category)}, [&](std::string_view name, const store::kv::BucketView& bucket) {
        if (Error why = ReadEntryBucket(bucket, read)) {
          bad = Error(why.code(), file.Filename() + ": the entry " + std::string(name) + " in " +
                                      TypeToString(category) + " cannot be read (" + why.message() +
                                      ")");
          return bad;
        }
        if (read.back().GetUUID().empty()) {
          bad = Error::Damaged(file.Filename() + ": the entry " + std::string(name) + " in " +
                               TypeToString(category) + " has no uuid");
          return bad;
        }
        return Error();
      });
  // An error made in the callback already names the file and the entry, so it goes back as it is;
  // one from the walk itself still needs the file name.
  if (bad) return bad;
  if (err) return Error(err.code(), file.Filename() + ": " + err.message());
  for (TimeEntry& e : read) out.push_back(StoredEntry{category, std::move(e)});
  return Error();
}

Error transaction(store::DB& file, const std::vector<const StoredEntry*>& removes,
                  const std::vector<const StoredEntry*>& puts) {
  if (removes.empty() && puts.empty()) return Error();
  return file.Update([&](store::PathTx& tx) -> Error {
    // Removals first: a write may take a start that a removal frees.
    for (const StoredEntry* r : removes) {
      if (Error err = tx.DeleteBucket({TypeToString(r->category)}, EntryBucketName(r->entry))) {
        return err;
      }
    }
    for (const StoredEntry* p : puts) {
      if (Error err = PutEntry(tx, p->category, p->entry)) return err;
    }
    return Error();
  });
}

}  // namespace

platform::Result<std::vector<StoredEntry>> ReadEveryEntry(KavoDB& db) {
  std::vector<StoredEntry> all;
  for (int category : db.AllTypes) {
    auto file = SyncFiles::fileOf(db, category);
    if (!file.ok()) return {{}, file.err};
    if (Error err = readCategory(*file.value, category, all)) return {{}, err};
  }
  return {std::move(all), Error()};
}

Error ApplyEntryChanges(KavoDB& db, const EntryChanges& changes, const BetweenCommits& between) {
  // Both files are taken before anything is written: if the archive cannot be had, the main file
  // is still untouched.
  auto main = SyncFiles::fileOf(db, TypeCurrent);
  if (!main.ok()) return main.err;
  auto archive = SyncFiles::fileOf(db, TypeArchive);
  if (!archive.ok()) return archive.err;

  std::set<std::string> toArchive;  // uuids written to the archive
  std::set<std::pair<int, std::string>> putInMain;
  // These point into `changes`, which must stay unmodified until the last transaction is done.
  std::vector<const StoredEntry*> mainPuts, archivePuts, mainRemoves, archiveRemoves, lateRemoves;
  for (const StoredEntry& p : changes.put) {
    if (inMainFile(p.category)) {
      mainPuts.push_back(&p);
      putInMain.emplace(p.category, EntryBucketName(p.entry));
    } else {
      archivePuts.push_back(&p);
      toArchive.insert(p.entry.GetUUID());
    }
  }
  // A late removal deletes by category and start alone. Say A at 09:00 moves from recent to the
  // archive while B is put in recent at 09:00: removing A last would delete B's bucket, so A's
  // removal joins the first transaction, ahead of B's write.
  for (const StoredEntry& r : changes.remove) {
    if (!inMainFile(r.category)) {
      archiveRemoves.push_back(&r);
    } else if (toArchive.count(r.entry.GetUUID()) &&
               !putInMain.count({r.category, EntryBucketName(r.entry)})) {
      lateRemoves.push_back(&r);
    } else {
      mainRemoves.push_back(&r);
    }
  }
  // When one store serves both, a single transaction takes everything, removals still first, and
  // `between` is not called.
  const bool sameFile = main.value == archive.value;
  int committed = 0;
  // Without a callback the run goes on. The count rises per step, even one that had nothing to
  // write.
  auto next = [&]() { return !between || between(++committed); };
  if (sameFile) {
    mainRemoves.insert(mainRemoves.end(), archiveRemoves.begin(), archiveRemoves.end());
    mainRemoves.insert(mainRemoves.end(), lateRemoves.begin(), lateRemoves.end());
    mainPuts.insert(mainPuts.end(), archivePuts.begin(), archivePuts.end());
    return transaction(*main.value, mainRemoves, mainPuts);
  }
  if (Error err = transaction(*main.value, mainRemoves, mainPuts)) return err;
  if (!next()) return Error("stopped");
  if (Error err = transaction(*archive.value, archiveRemoves, archivePuts)) return err;
  if (lateRemoves.empty()) return Error();
  if (!next()) return Error("stopped");
  return transaction(*main.value, lateRemoves, {});
}

}  // namespace kavo::timeentries
