#include "timeentries/model_import.h"

#include <algorithm>
#include <unordered_set>

#include "platform/timestamp.h"
#include "timeentries/model_timeentry.h"

namespace kavo::timeentries {
namespace {

using platform::Error;

struct Placed {
  std::string name;  // the entry bucket's name
  const TimeEntry* entry;
};

// The start seconds of every stored entry, whatever its zone offset: two
// starts at one instant in different offsets have different bucket names
// but would be the same entry twice.
Error collectStartSeconds(store::DB& store, int category, std::unordered_set<int64_t>& taken) {
  auto names = store.GetBucketList({TypeToString(category)});
  if (!names.ok()) return names.err;
  for (const std::string& name : names.value) {
    auto start = platform::ParseTimestamp(name);
    if (start.ok()) taken.insert(start.value.unixSeconds());
  }
  return Error();
}

// Every new entry of one file, each category's in ascending names (the
// tree then grows at its right edge, the cheapest order), in one
// transaction.
Error layOut(store::DB& store, std::vector<std::pair<int, std::vector<Placed>>>& byCategory,
             size_t& done, size_t total, const ImportProgress& progress) {
  bool any = false;
  for (auto& [category, placed] : byCategory) {
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.name < b.name; });
    any = any || !placed.empty();
  }
  if (!any) return Error();
  return store.Update([&](store::PathTx& tx) -> Error {
    for (const auto& [category, placed] : byCategory) {
      for (const Placed& p : placed) {
        if (Error err = PutEntry(tx, category, *p.entry)) return err;
        ++done;
        if (progress) progress(done, total);
      }
    }
    return Error();
  });
}

}  // namespace

// Takes the files for ImportTimeEntries, as KavoDB's own operations take
// them.
class ImportWriter {
 public:
  static Result<store::DB*> fileOf(KavoDB& db, int category) { return db.fileOf(category); }
};

platform::Result<ImportCounts> ImportTimeEntries(KavoDB& db, const std::vector<ImportItem>& items,
                                                 bool dryRun, const ImportProgress& progress) {
  for (const ImportItem& item : items) {
    if (item.category != TypeCurrent && item.category != TypeRecent &&
        item.category != TypeArchive) {
      return platform::Fail<ImportCounts>("Invalid database type: " + TypeToString(item.category));
    }
  }
  // Held from reading the taken starts to the last commit, so no other kavo
  // process can take a start in between; the main file first.
  KavoDB::Hold hold(db);
  auto main = ImportWriter::fileOf(db, TypeCurrent);
  if (!main.ok()) return {ImportCounts(), main.err};
  auto archive = ImportWriter::fileOf(db, TypeArchive);
  if (!archive.ok()) return {ImportCounts(), archive.err};

  std::unordered_set<int64_t> taken;
  for (int category : db.AllTypes) {
    store::DB& store = *(category == TypeArchive ? archive.value : main.value);
    if (Error err = collectStartSeconds(store, category, taken)) return {ImportCounts(), err};
  }

  ImportCounts counts;
  std::vector<std::pair<int, std::vector<Placed>>> toMain{{TypeCurrent, {}}, {TypeRecent, {}}};
  std::vector<std::pair<int, std::vector<Placed>>> toArchive{{TypeArchive, {}}};
  for (const ImportItem& item : items) {
    if (!taken.insert(item.entry.GetStart().unixSeconds()).second) {
      ++counts.skipped;
      continue;
    }
    ++counts.imported;
    auto& target = item.category == TypeArchive   ? toArchive[0].second
                   : item.category == TypeCurrent ? toMain[0].second
                                                  : toMain[1].second;
    target.push_back(Placed{EntryBucketName(item.entry), &item.entry});
  }
  if (dryRun) return {counts, Error()};

  size_t done = 0;
  if (Error err = layOut(*main.value, toMain, done, counts.imported, progress)) {
    return {ImportCounts(), err};
  }
  if (Error err = layOut(*archive.value, toArchive, done, counts.imported, progress)) {
    return platform::Fail<ImportCounts>(err.message() +
                                        " (the archive got none of its entries; the main "
                                        "database got its own, and importing again adds the rest)");
  }
  return {counts, Error()};
}

}  // namespace kavo::timeentries
