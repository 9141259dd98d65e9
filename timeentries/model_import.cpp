#include "timeentries/model_import.h"

#include <algorithm>
#include <string_view>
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

// The start seconds of every stored entry, whatever its zone offset, each
// handed to `take`: two starts at one instant in different offsets have
// different bucket names but would be the same entry twice. Read from the
// names alone, none of them kept.
template <typename Take>
Error collectStartSeconds(store::DB& store, int category, Take&& take) {
  return store.ViewBucket({TypeToString(category)}, [&](const store::kv::BucketView& view) {
    return view.ForEachElement([&](std::string_view name, std::string_view, bool bucket) {
      if (!bucket) return Error();
      auto start = platform::ParseTimestamp(name);
      return start.ok() ? take(start.value.unixSeconds()) : Error();
    });
  });
}

// A dry run's error of its scratch space.
Error scratchError(const Error& err) {
  return Error(err.code(), "the dry run's scratch file: " + err.message());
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

// Takes the files for an ImportSession, as KavoDB's own operations take
// them.
class ImportWriter {
 public:
  static Result<store::DB*> fileOf(KavoDB& db, int category) { return db.fileOf(category); }
};

ImportSession::ImportSession(KavoDB& db, bool dryRun, DryRunSpace space)
    : hold_(db),
      dryRun_(dryRun),
      scratch_(std::move(space.openScratch)),
      storedStarts_(space.memoryValues, scratch_),
      itemStarts_(space.memoryValues, scratch_) {}
ImportSession::~ImportSession() = default;

platform::Result<std::unique_ptr<ImportSession>> ImportSession::Begin(KavoDB& db, bool dryRun,
                                                                      DryRunSpace space) {
  std::unique_ptr<ImportSession> s(new ImportSession(db, dryRun, std::move(space)));
  auto main = ImportWriter::fileOf(db, TypeCurrent);
  if (!main.ok()) return {nullptr, main.err};
  auto archive = ImportWriter::fileOf(db, TypeArchive);
  if (!archive.ok()) return {nullptr, archive.err};
  s->main_ = main.value;
  s->archive_ = archive.value;
  std::vector<int64_t> stored;
  for (int category : db.AllTypes) {
    store::DB& store = *(category == TypeArchive ? s->archive_ : s->main_);
    Error err = collectStartSeconds(store, category, [&](int64_t start) {
      if (dryRun) {
        Error added = s->storedStarts_.add(start);
        return added ? scratchError(added) : added;
      }
      stored.push_back(start);
      return Error();
    });
    if (err) return {nullptr, err};
  }
  // Two stored entries may share a second (in different offsets).
  std::sort(stored.begin(), stored.end());
  stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
  s->taken_.add(std::move(stored));
  return {std::move(s), Error()};
}

Error ImportSession::Add(const std::vector<ImportItem>& items, const ImportProgress& progress) {
  for (const ImportItem& item : items) {
    if (item.category != TypeCurrent && item.category != TypeRecent &&
        item.category != TypeArchive) {
      return Error("Invalid database type: " + TypeToString(item.category));
    }
  }
  if (dryRun_) {
    for (const ImportItem& item : items) {
      if (Error err = itemStarts_.add(item.entry.GetStart().unixSeconds())) {
        return scratchError(err);
      }
    }
    items_ += items.size();
    return Error();
  }
  ImportCounts batch;
  std::vector<std::pair<int, std::vector<Placed>>> toMain{{TypeCurrent, {}}, {TypeRecent, {}}};
  std::vector<std::pair<int, std::vector<Placed>>> toArchive{{TypeArchive, {}}};
  std::unordered_set<int64_t> inBatch;
  for (const ImportItem& item : items) {
    const int64_t start = item.entry.GetStart().unixSeconds();
    if (taken_.contains(start) || !inBatch.insert(start).second) {
      ++batch.skipped;
      continue;
    }
    ++batch.imported;
    auto& target = item.category == TypeArchive   ? toArchive[0].second
                   : item.category == TypeCurrent ? toMain[0].second
                                                  : toMain[1].second;
    target.push_back(Placed{EntryBucketName(item.entry), &item.entry});
  }
  auto remember = [&] {
    taken_.add(std::vector<int64_t>(inBatch.begin(), inBatch.end()));
    counts_.imported += batch.imported;
    counts_.skipped += batch.skipped;
  };
  size_t done = 0;
  if (Error err = layOut(*main_, toMain, done, batch.imported, progress)) return err;
  if (Error err = layOut(*archive_, toArchive, done, batch.imported, progress)) {
    return Error(err.message() +
                 " (the archive got none of this batch's entries; the main database got its "
                 "own, and importing again adds the rest)");
  }
  remember();
  return Error();
}

platform::Result<ImportCounts> ImportSession::Finish() {
  if (!dryRun_) return {counts_, Error()};
  // Each distinct start no stored entry has is imported once, by the first
  // item that has it; every other item is skipped.
  auto fresh = CountNotAmong(itemStarts_, storedStarts_);
  if (!fresh.ok()) return {ImportCounts(), scratchError(fresh.err)};
  counts_.imported = static_cast<size_t>(fresh.value);
  counts_.skipped = items_ - counts_.imported;
  return {counts_, Error()};
}

platform::Result<ImportCounts> ImportTimeEntries(KavoDB& db, const std::vector<ImportItem>& items,
                                                 bool dryRun, const ImportProgress& progress) {
  auto session = ImportSession::Begin(db, dryRun);
  if (!session.ok()) return {ImportCounts(), session.err};
  if (Error err = session.value->Add(items, progress)) return {ImportCounts(), err};
  return session.value->Finish();
}

}  // namespace kavo::timeentries
