#include "timeentries/model_timeentry.h"

#include <algorithm>
#include <utility>

#include "platform/timestamp.h"
#include "timeentries/entry_bucket.h"
#include "timeentries/model.h"
#include "timeentries/model_file_use.h"

namespace kavo::timeentries {

namespace {

constexpr const char* kNotInCategory = "Couldn't find timer to remove in the given bucket";
constexpr const char* kNotFoundToRemove = "Couldn't find Time Entry to Remove";

store::BucketPath tagsPath(store::BucketPath entryPath) {
  entryPath.emplace_back(kTagsBucket);
  return entryPath;
}

}  // namespace

std::string EntryBucketName(const TimeEntry& entry) {
  return platform::FormatTimestamp(entry.GetStart());
}

store::BucketPath EntryPath(const std::string& bucket, const std::string& startText) {
  return {bucket, startText};
}

Error EntryExistsError(const std::string& startText) {
  return Error("An entry starting at " + startText + " already exists");
}

Error KavoDB::SaveTimeEntry(const TimeEntry& entry) {
  return SaveTimeEntryType(entry.IsRunning() ? TypeCurrent : TypeRecent, entry);
}

Error KavoDB::checkNoOtherEntryAt(store::DB& store, int category, const TimeEntry& entry) {
  const std::string start = EntryBucketName(entry);
  const store::BucketPath entryPath = EntryPath(TypeToString(category), start);
  auto stored = store.GetValue(entryPath, kUUIDKey);
  // No bucket there, or one without a uuid (left by an interrupted save):
  // nothing that writing could destroy.
  if (!stored.ok() || stored.value.empty()) return Error();
  if (stored.value == entry.GetUUID()) return Error();
  // Nor is there an entry when the end, written last of the three, is
  // missing: a save was cut short there, and refusing would keep that start
  // blocked by a bucket no listing shows and no number names.
  auto end = store.GetValue(entryPath, kEndKey);
  if (end.ok() && end.value.empty()) return Error();
  return EntryExistsError(start);
}

Error KavoDB::SaveTimeEntryType(int category, const TimeEntry& entry) {
  FileUse use(*this, category);
  if (!use.ok()) return use.err();
  store::DB& store = *use.db();
  // The file stays locked from this check to the last write, so no other
  // process can put its entry here in between.
  if (Error err = checkNoOtherEntryAt(store, category, entry)) return err;

  const store::BucketPath entryPath = EntryPath(TypeToString(category), EntryBucketName(entry));
  if (Error err = store.SetValue(entryPath, kUUIDKey, entry.GetUUID())) return err;
  if (Error err = store.SetTimestamp(entryPath, kStartKey, entry.GetStart())) return err;
  if (Error err = store.SetTimestamp(entryPath, kEndKey, entry.GetEnd())) return err;
  // Tags are written afresh, so none of an earlier save remains. A failed
  // tag write is reported: a move would otherwise go on to remove its
  // source, and the caller would announce tags that were never stored.
  if (Error err = store.DeleteBucket(entryPath, kTagsBucket)) return err;
  const store::BucketPath tags = tagsPath(entryPath);
  const std::vector<std::string>& list = entry.GetTags()->List();
  for (size_t i = 0; i < list.size(); ++i) {
    if (Error err = store.SetValue(tags, std::to_string(i), list[i])) return err;
  }
  return Error();
}

bool KavoDB::holdsEntry(int category, const TimeEntry& entry) {
  auto stored = dbGetTimeEntry(category, EntryBucketName(entry));
  return stored.ok() && stored.value.GetUUID() == entry.GetUUID();
}

Error KavoDB::ArchiveTimeEntry(const TimeEntry& entry) {
  // Both files stay locked from the checks to the removal; main first, as
  // everywhere both are held.
  FileUse main(*this, TypeRecent);
  if (!main.ok()) return main.err();
  FileUse archive(*this, TypeArchive);
  if (!archive.ok()) return archive.err();
  if (!holdsEntry(TypeRecent, entry)) return Error(kNotInCategory);
  // Written before removed: an interruption leaves a copy in both files.
  if (Error err = SaveTimeEntryType(TypeArchive, entry)) return err;
  return RemoveTimeEntryFromCategory(entry, TypeRecent);
}

Error KavoDB::UpdateTimeEntry(const TimeEntry& entry) {
  if (entry.GetUUID().empty()) return Error("Given time entry has no uuid");
  WalkFileUse files(*this);  // held from the search to the removal
  int from = 0;
  for (int category : AllTypes) {
    files.reach(category);
    if (holdsEntry(category, entry)) {
      from = category;
      break;
    }
  }
  if (from == 0) return Error(kNotFoundToRemove);
  const int to = entry.IsRunning() ? TypeCurrent : TypeRecent;
  // SaveTimeEntryType refuses before writing anything when the destination
  // holds another entry at this start; the source is untouched then.
  if (Error err = SaveTimeEntryType(to, entry)) return err;
  if (from == to) return Error();  // replaced in place
  return RemoveTimeEntryFromCategory(entry, from);
}

Error KavoDB::RemoveTimeEntry(const TimeEntry& entry) {
  WalkFileUse files(*this);
  for (int category : AllTypes) {
    files.reach(category);
    if (RemoveTimeEntryFromCategory(entry, category).ok()) return Error();
  }
  return Error(kNotFoundToRemove);
}

Error KavoDB::RemoveTimeEntryFromCategory(const TimeEntry& entry, int category) {
  FileUse use(*this, category);  // held from the check to the delete
  if (!dbTimeEntryIsInCategory(entry, category)) return Error(kNotInCategory);
  if (!use.ok()) return use.err();
  return use.db()->DeleteBucket({TypeToString(category)}, EntryBucketName(entry));
}

bool KavoDB::dbTimeEntryIsInCategory(const TimeEntry& entry, int category) {
  return dbGetTimeEntry(category, EntryBucketName(entry)).ok();
}

Result<TimeEntry> KavoDB::dbGetTimeEntry(int selector, const std::string& startText) {
  if (selector == TypeAll) {
    WalkFileUse files(*this);
    for (int category : AllTypes) {
      files.reach(category);
      auto found = dbGetTimeEntry(category, startText);
      if (found.ok()) return found;
    }
    return platform::Fail<TimeEntry>("Couldn't find time entry");
  }

  FileUse use(*this, selector);
  if (!use.ok()) return {TimeEntry(), use.err()};
  store::DB& store = *use.db();
  const store::BucketPath entryPath = EntryPath(TypeToString(selector), startText);

  // The whole entry in one read-only transaction: listings read every
  // stored entry, and one store call per field made that the cost of every
  // listing. Under the file's lock the result is what the calls below read;
  // only when this read fails (a missing bucket, a page that cannot be
  // read) are the fields read one call at a time below, which tells the
  // errors apart.
  auto whole = store.GetValuesAndSubBucket(entryPath, {kUUIDKey, kStartKey, kEndKey}, kTagsBucket);
  if (whole.ok()) {
    std::vector<std::string>& values = whole.value.values;
    auto start = platform::ParseTimestamp(values[1]);
    if (!start.ok()) return platform::Fail<TimeEntry>("Unable to read entry start time");
    auto end = platform::ParseTimestamp(values[2]);
    if (!end.ok()) return platform::Fail<TimeEntry>("Unable to read entry end time");
    auto& sub = whole.value.sub;
    std::sort(sub.begin(), sub.end(),
              [](const auto& a, const auto& b) { return TagKeyBefore(a.first, b.first); });
    auto tags = std::make_shared<TagCollection>();
    for (auto& [key, tag] : sub) tags->Push(std::move(tag));
    return {TimeEntry(std::move(values[0]), std::move(start.value), std::move(end.value),
                      std::move(tags)),
            Error()};
  }

  auto uuid = store.GetValue(entryPath, kUUIDKey);
  if (!uuid.ok()) return platform::Fail<TimeEntry>("Unable to read entry uuid");
  auto start = store.GetTimestamp(entryPath, kStartKey);
  if (!start.ok()) return platform::Fail<TimeEntry>("Unable to read entry start time");
  auto end = store.GetTimestamp(entryPath, kEndKey);
  if (!end.ok()) return platform::Fail<TimeEntry>("Unable to read entry end time");

  auto tags = std::make_shared<TagCollection>();
  const store::BucketPath tagPath = tagsPath(entryPath);
  // No tags bucket means no tags. Keys are listed in byte order (0, 1, 10,
  // 2, ...); the tags are read back in the order they were written in.
  // Tags that cannot be read fail the entry: loaded without them, a save
  // would drop them.
  auto keys = store.GetKeyList(tagPath);
  if (!keys.ok() && !store::IsMissingBucket(keys.err)) {
    return platform::Fail<TimeEntry>("Unable to read entry tags");
  }
  std::sort(keys.value.begin(), keys.value.end(), TagKeyBefore);
  for (const std::string& key : keys.value) {
    auto tag = store.GetValue(tagPath, key);
    if (!tag.ok()) return platform::Fail<TimeEntry>("Unable to read entry tags");
    tags->Push(std::move(tag.value));
  }
  return {TimeEntry(std::move(uuid.value), std::move(start.value), std::move(end.value),
                    std::move(tags)),
          Error()};
}

void KavoDB::appendCategoryEntries(int category, std::vector<TimeEntry>& out) {
  FileUse use(*this, category);
  if (!use.ok()) return;
  const size_t first = out.size();
  // One read-only transaction walks the category's bucket in key order and
  // reads each entry where it lies; an entry that cannot be read is left
  // out, the others are kept.
  Error err = use.db()->ForEachSubBucket(
      {TypeToString(category)}, [&](std::string_view, const store::kv::BucketView& bucket) {
        auto entry = ReadEntryBucket(bucket);
        if (entry.ok()) out.push_back(std::move(entry.value));
        return Error();
      });
  // A bucket that cannot be walked lists nothing at all.
  if (err) {
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    return;
  }
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());  // greatest first
}

std::vector<TimeEntry> KavoDB::dbGetAllTimeEntries(int selector) {
  std::vector<TimeEntry> all;
  if (selector != TypeNoArchive && selector != TypeAll) {
    appendCategoryEntries(selector, all);
    return all;
  }
  // One hold of the main file (and for TypeAll the archive after it)
  // across the categories, so the lists come from one state of the files.
  WalkFileUse files(*this);
  for (int category : AllTypes) {
    if (category == TypeArchive && selector == TypeNoArchive) break;
    files.reach(category);
    appendCategoryEntries(category, all);
  }
  return all;
}

TimeEntryCollection& KavoDB::LoadTimeEntryCollection(int selector) {
  auto cached = TypeCollections.find(selector);
  if (cached != TypeCollections.end()) return cached->second;
  return TypeCollections.emplace(selector, TimeEntryCollection(dbGetAllTimeEntries(selector)))
      .first->second;
}

const TimeEntryCollection* KavoDB::LoadedCollection(int selector) const {
  auto cached = TypeCollections.find(selector);
  return cached != TypeCollections.end() ? &cached->second : nullptr;
}

Result<TimeEntry> KavoDB::GetLatestTimeEntry() {
  FileUse use(*this, TypeRecent);
  if (!use.ok()) return {TimeEntry(), use.err()};
  auto names = use.db()->GetBucketList({TypeToString(TypeRecent)});
  if (!names.ok()) return {TimeEntry(), names.err};
  if (names.value.empty()) return platform::Fail<TimeEntry>("No recent time entries found");
  return dbGetTimeEntry(TypeRecent, *std::max_element(names.value.begin(), names.value.end()));
}

}  // namespace kavo::timeentries
