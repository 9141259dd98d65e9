#include "timeentries/model_timeentry.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "platform/timestamp.h"
#include "timeentries/distinct_texts.h"
#include "timeentries/entry_bucket.h"
#include "timeentries/model.h"
#include "timeentries/recent_texts.h"
#include "timeentries/walked_entries.h"

namespace kavo::timeentries {

namespace {

constexpr const char* kNotInCategory = "Couldn't find timer to remove in the given bucket";
constexpr const char* kNotFoundToRemove = "Couldn't find Time Entry to Remove";

store::BucketPath tagsPath(store::BucketPath entryPath) {
  entryPath.emplace_back(kTagsBucket);
  return entryPath;
}

// The clash error when `category` holds another uuid at the entry's start.
Error checkNoOtherEntryAt(store::PathTx& tx, int category, const TimeEntry& entry) {
  const std::string start = EntryBucketName(entry);
  const store::BucketPath entryPath = EntryPath(TypeToString(category), start);
  auto stored = tx.GetValue(entryPath, kUUIDKey);
  // No bucket there, or one without a uuid (left by an interrupted save of
  // an earlier version, which saved an entry in many transactions):
  // nothing that writing could destroy.
  if (!stored.ok() || stored.value.empty()) return Error();
  if (stored.value == entry.GetUUID()) return Error();
  // Nor is there an entry when the end, once written last of the three, is
  // missing: refusing would keep that start blocked by a bucket no listing
  // shows and no number names.
  auto end = tx.GetValue(entryPath, kEndKey);
  if (end.ok() && end.value.empty()) return Error();
  return EntryExistsError(start);
}

}  // namespace

std::string EntryBucketName(const TimeEntry& entry) {
  return platform::FormatTimestamp(entry.GetStart());
}

std::string LeastNameStartingAfter(const platform::Time& bound) {
  // A zone offset is below a day (texts with more are refused), and the
  // seconds of the bound are rounded down, which moves it back only.
  const platform::CivilTime c = bound.add(platform::kHour * -24).utc().civil();
  if (c.year < 0 || c.year > 9999) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(c.year),
                c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

store::BucketPath EntryPath(const std::string& bucket, const std::string& startText) {
  return {bucket, startText};
}

Error EntryReadError(const Error& why, std::string message) {
  return Error(why.IsInvalidArgument() ? platform::ErrorCode::kDamaged : why.code(),
               std::move(message));
}

Error EntryExistsError(const std::string& startText) {
  return Error::InvalidArgument("An entry starting at " + startText + " already exists");
}

// Writes the whole entry into `category`'s bucket: uuid, start, end, and
// the tags afresh, so that none of an earlier save remains.
Error PutEntry(store::PathTx& tx, int category, const TimeEntry& entry) {
  const store::BucketPath entryPath = EntryPath(TypeToString(category), EntryBucketName(entry));
  if (Error err = tx.SetValue(entryPath, kUUIDKey, entry.GetUUID())) return err;
  if (Error err = tx.SetTimestamp(entryPath, kStartKey, entry.GetStart())) return err;
  if (Error err = tx.SetTimestamp(entryPath, kEndKey, entry.GetEnd())) return err;
  if (Error err = tx.DeleteBucket(entryPath, kTagsBucket)) return err;
  const store::BucketPath tags = tagsPath(entryPath);
  const std::vector<std::string>& list = entry.GetTags()->List();
  for (const std::string& tag : list) {
    if (tag.size() > kMaxTagBytes) {
      return Error::InvalidArgument("a tag longer than " + std::to_string(kMaxTagBytes) + " bytes");
    }
  }
  // The keys in byte order ("0", "1", "10", "100", ..., "2"): each one then
  // lands at the end of the bucket's node, and many tags cost linear time.
  std::vector<std::string> keys(list.size());
  for (size_t i = 0; i < list.size(); ++i) keys[i] = std::to_string(i);
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  for (size_t i : order) {
    if (Error err = tx.SetValue(tags, keys[i], list[i])) return err;
  }
  return Error();
}

Error KavoDB::SaveTimeEntry(const TimeEntry& entry) {
  return SaveTimeEntryType(entry.IsRunning() ? TypeCurrent : TypeRecent, entry);
}

Error KavoDB::CheckNewStart(const platform::Time& start) {
  Hold hold(*this);
  // No uuid: whatever is stored at that start is another entry.
  const TimeEntry probe("", start, platform::Time::Zero(), std::make_shared<TagCollection>());
  for (int category : AllTypes) {
    auto file = fileOf(category);
    if (!file.ok()) return file.err;
    Error err = file.value->View(
        [&](store::PathTx& tx) { return checkNoOtherEntryAt(tx, category, probe); });
    if (err) return err;
  }
  return Error();
}

Error KavoDB::SaveNewTimeEntry(const TimeEntry& entry) {
  Hold hold(*this);  // from the checks to the write
  if (Error err = CheckNewStart(entry.GetStart())) return err;
  return SaveTimeEntry(entry);
}

Error KavoDB::SaveTimeEntryType(int category, const TimeEntry& entry) {
  Hold hold(*this);
  auto file = fileOf(category);
  if (!file.ok()) return file.err;
  // The check and the writes in one transaction: nothing can come between
  // them, and the entry lands whole or not at all.
  return file.value->Update([&](store::PathTx& tx) -> Error {
    if (Error err = checkNoOtherEntryAt(tx, category, entry)) return err;
    return PutEntry(tx, category, entry);
  });
}

bool KavoDB::holdsEntry(int category, const TimeEntry& entry) {
  auto stored = dbGetTimeEntry(category, EntryBucketName(entry));
  return stored.ok() && stored.value.GetUUID() == entry.GetUUID();
}

Error KavoDB::moveEntry(const TimeEntry& entry, int from, int to) {
  // Taking either file takes the main file first.
  auto source = fileOf(from);
  if (!source.ok()) return source.err;
  auto dest = fileOf(to);
  if (!dest.ok()) return dest.err;
  if (source.value == dest.value) {
    return dest.value->Update([&](store::PathTx& tx) -> Error {
      if (Error err = checkNoOtherEntryAt(tx, to, entry)) return err;
      if (Error err = PutEntry(tx, to, entry)) return err;
      return tx.DeleteBucket({TypeToString(from)}, EntryBucketName(entry));
    });
  }
  // Two files cannot share a transaction. Written before removed: a cut in
  // between leaves a copy in both, and the next move saves over its own
  // copy (same uuid) and removes the source.
  if (Error err = SaveTimeEntryType(to, entry)) return err;
  return source.value->DeleteBucket({TypeToString(from)}, EntryBucketName(entry));
}

Error KavoDB::ArchiveTimeEntry(const TimeEntry& entry) {
  Hold hold(*this);  // both files from the check to the removal
  if (!holdsEntry(TypeRecent, entry)) return Error::NotFound(kNotInCategory);
  return moveEntry(entry, TypeRecent, TypeArchive);
}

Error KavoDB::UpdateTimeEntry(const TimeEntry& entry) {
  if (entry.GetUUID().empty()) return Error::InvalidArgument("Given time entry has no uuid");
  Hold hold(*this);  // from the search to the last write
  int from = 0;
  for (int category : AllTypes) {
    if (holdsEntry(category, entry)) {
      from = category;
      break;
    }
  }
  if (from == 0) return Error::NotFound(kNotFoundToRemove);
  const int to = entry.IsRunning() ? TypeCurrent : TypeRecent;
  if (from == to) return SaveTimeEntryType(to, entry);  // replaced in place
  return moveEntry(entry, from, to);
}

Error KavoDB::RemoveTimeEntry(const TimeEntry& entry) {
  Hold hold(*this);
  for (int category : AllTypes) {
    if (RemoveTimeEntryFromCategory(entry, category).ok()) return Error();
  }
  return Error::NotFound(kNotFoundToRemove);
}

Error KavoDB::RemoveTimeEntryFromCategory(const TimeEntry& entry, int category) {
  Hold hold(*this);  // from the check to the delete
  if (!dbTimeEntryIsInCategory(entry, category)) return Error::NotFound(kNotInCategory);
  auto file = fileOf(category);
  if (!file.ok()) return file.err;
  return file.value->DeleteBucket({TypeToString(category)}, EntryBucketName(entry));
}

bool KavoDB::dbTimeEntryIsInCategory(const TimeEntry& entry, int category) {
  return dbGetTimeEntry(category, EntryBucketName(entry)).ok();
}

Result<TimeEntry> KavoDB::dbGetTimeEntry(int selector, const std::string& startText) {
  Hold hold(*this);
  if (selector == TypeAll) {
    for (int category : AllTypes) {
      auto found = dbGetTimeEntry(category, startText);
      if (found.ok()) return found;
    }
    return platform::Fail<TimeEntry>(Error::NotFound("Couldn't find time entry"));
  }

  auto file = fileOf(selector);
  if (!file.ok()) return {TimeEntry(), file.err};
  store::DB& store = *file.value;
  const store::BucketPath entryPath = EntryPath(TypeToString(selector), startText);

  // The whole entry in one read-only transaction: listings read every
  // stored entry, and one store call per field made that the cost of every
  // listing. The steps are judged in the order uuid, start, end, tags, and
  // the first that could not be read or parsed names the error; the values
  // read tell how far the read came.
  auto whole = store.GetValuesAndSubBucket(entryPath, {kUUIDKey, kStartKey, kEndKey}, kTagsBucket);
  std::vector<std::string>& values = whole.value.values;
  auto failed = [](const Error& why, std::string message) {
    return platform::Fail<TimeEntry>(EntryReadError(why, std::move(message)));
  };
  if (values.size() < 1) return failed(whole.err, "Unable to read entry uuid");
  // The time stored under values[i], when it was read and parses.
  auto timeAt = [&](size_t i) {
    return i < values.size() ? platform::ParseTimestamp(values[i])
                             : platform::Fail<platform::Time>(whole.err);
  };
  auto start = timeAt(1);
  if (!start.ok()) return failed(start.err, "Unable to read entry start time");
  auto end = timeAt(2);
  if (!end.ok()) return failed(end.err, "Unable to read entry end time");
  // No tags bucket means no tags. Tags that cannot be read fail the entry:
  // loaded without them, a save would drop them.
  if (!whole.ok()) return failed(whole.err, "Unable to read entry tags");
  // Keys come in byte order (0, 1, 10, 2, ...); the tags are read back in
  // the order they were written in.
  auto& sub = whole.value.sub;
  std::sort(sub.begin(), sub.end(),
            [](const auto& a, const auto& b) { return TagKeyBefore(a.first, b.first); });
  auto tags = std::make_shared<TagCollection>();
  for (auto& [key, tag] : sub) tags->Push(std::move(tag));
  return {TimeEntry(std::move(values[0]), std::move(start.value), std::move(end.value),
                    std::move(tags)),
          Error()};
}

template <typename ReadOne>
bool KavoDB::walkEntryBuckets(int category, std::string_view from, ReadOne&& readOne) {
  Hold hold(*this);
  auto file = fileOf(category);
  if (!file.ok()) {
    ++readFaults_;
    return false;
  }
  // One read-only transaction per walk reads each entry where it lies; an
  // entry that cannot be read is left out, the others are kept.
  const store::BucketPath categoryPath{TypeToString(category)};
  auto visit = [&](std::string_view, const store::kv::BucketView& bucket) {
    // One that cannot be read is left out, and counted.
    if (readOne(bucket)) ++readFaults_;
    return Error();
  };
  Error err;
  // Running entries are few: always read whole.
  if (category == TypeCurrent || from <= kLeastStartText) {
    err = file.value->ForEachSubBucket(categoryPath, visit);
  } else {
    // Names before every timestamp text are no start texts and may hold
    // any entry: read as always. Both walks under the hold see one state.
    err = file.value->ForEachSubBucket(categoryPath, visit, {}, kLeastStartText);
    if (!err) err = file.value->ForEachSubBucket(categoryPath, visit, from);
  }
  // A bucket that cannot be walked lists nothing at all.
  if (err) ++readFaults_;
  return !err;
}

void KavoDB::forEachCategory(int selector, const std::function<void(int)>& fn) {
  // One hold across the categories, so the lists come from one state of
  // the files.
  Hold hold(*this);
  for (int category : AllTypes) {
    if (selector == category || selector == TypeAll ||
        (selector == TypeNoArchive && category != TypeArchive)) {
      fn(category);
    }
  }
}

void KavoDB::appendCategoryEntries(int category, std::vector<TimeEntry>& out) {
  WalkedEntries read;
  auto readOne = [&](const store::kv::BucketView& bucket) {
    return ReadEntryBucket(bucket, read.withRoom());
  };
  if (walkEntryBuckets(category, "", readOne)) read.MoveOutLastFirst(out);  // greatest first
}

std::vector<TimeEntry> KavoDB::dbGetAllTimeEntries(int selector) {
  std::vector<TimeEntry> all;
  forEachCategory(selector, [&](int category) { appendCategoryEntries(category, all); });
  return all;
}

TimeEntryCollection KavoDB::LoadTimeEntriesStartingAfter(int selector,
                                                         const platform::Time& bound) {
  return SelectTimeEntries(selector, bound, [](const EntryView&) { return true; });
}

TimeEntryCollection KavoDB::SelectTimeEntries(int selector,
                                              const std::optional<platform::Time>& bound,
                                              const std::function<bool(const EntryView&)>& keep) {
  const std::string from = bound ? LeastNameStartingAfter(*bound) : std::string();
  std::vector<TimeEntry> all;
  forEachCategory(selector, [&](int category) {
    std::vector<TimeEntry> kept;  // in the walk's order, least name first
    EntryView entry;
    auto readOne = [&](const store::kv::BucketView& bucket) -> Error {
      if (Error err = entry.Read(bucket)) return err;
      return keep(entry) ? entry.AppendTo(kept) : Error();
    };
    if (walkEntryBuckets(category, from, readOne)) {
      all.insert(all.end(), std::make_move_iterator(kept.rbegin()),
                 std::make_move_iterator(kept.rend()));
    }
  });
  return TimeEntryCollection(std::move(all));
}

std::vector<std::string> KavoDB::DistinctTags(int selector) {
  // Many entries share a few tags: they are found with the text in the
  // page, and only a new one is copied.
  DistinctTexts tags;
  forEachCategory(selector, [&](int category) {
    // A category that cannot be walked to its end gives no tags at all, as
    // it gives no entries to the load.
    DistinctTexts found;
    // Entries that store their tags alike have the same tags: those whose
    // stored tags are remembered from one walked before are not walked.
    RecentTexts walkedTags;
    EntryView entry;
    auto readOne = [&](const store::kv::BucketView& bucket) -> Error {
      if (Error err = entry.Read(bucket)) return err;
      if (!walkedTags.Recall(entry.TagsValue())) {
        entry.ForEachTag([&](std::string_view tag) { found.Add(tag); });
      }
      return Error();
    };
    if (walkEntryBuckets(category, "", readOne)) tags.AddAll(found);
  });
  std::vector<std::string> sorted = std::move(tags).TakeTexts();
  // std::string orders by unsigned bytes, the order wanted.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TimeEntryCollection& KavoDB::LoadTimeEntryCollection(int selector) {
  auto cached = TypeCollections.find(selector);
  if (cached != TypeCollections.end()) return cached->second;
  return TypeCollections.emplace(selector, TimeEntryCollection(dbGetAllTimeEntries(selector)))
      .first->second;
}

void KavoDB::KeepCollection(int selector, TimeEntryCollection entries) {
  TypeCollections.insert_or_assign(selector, std::move(entries));
}

const TimeEntryCollection* KavoDB::LoadedCollection(int selector) const {
  auto cached = TypeCollections.find(selector);
  return cached != TypeCollections.end() ? &cached->second : nullptr;
}

Result<TimeEntry> KavoDB::GetLatestTimeEntry() {
  Hold hold(*this);
  auto file = fileOf(TypeRecent);
  if (!file.ok()) return {TimeEntry(), file.err};
  auto names = file.value->GetBucketList({TypeToString(TypeRecent)});
  if (!names.ok()) return {TimeEntry(), names.err};
  if (names.value.empty())
    return platform::Fail<TimeEntry>(Error::NotFound("No recent time entries found"));
  return dbGetTimeEntry(TypeRecent, *std::max_element(names.value.begin(), names.value.end()));
}

}  // namespace kavo::timeentries
