#include "timeentries/entry_bucket.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/timestamp.h"
#include "timeentries/model_timeentry.h"

namespace kavo::timeentries {
namespace {

using store::kv::BucketView;

// Puts `out`, the plain values of `tags` in the order the store visits
// their keys, in the order of the keys' lengths, keeping the byte order of
// keys of one length: TagKeyBefore's order.
platform::Error sortByKeyLength(const BucketView& tags, std::vector<std::string>& out) {
  std::vector<uint32_t> lengths;
  lengths.reserve(out.size());
  platform::Error err =
      tags.ForEach([&](std::string_view key, std::optional<std::string_view> value) {
        if (value) lengths.push_back(static_cast<uint32_t>(key.size()));
        return platform::Error();
      });
  if (err) return err;
  // The same state read twice; only a file changed behind the lock differs.
  if (lengths.size() != out.size()) return platform::Error("tags changed while read");
  std::vector<uint32_t> order(out.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(out.size());
  for (uint32_t i : order) sorted.push_back(std::move(out[i]));
  out = std::move(sorted);
  return platform::Error();
}

// The plain values of `tags` in the order of their keys. The store visits
// keys in byte order (0, 1, 10, 11, 2, ...); with ten tags or fewer that is
// the wanted order already, and they are read in one visit.
platform::Error readTags(const BucketView& tags, std::vector<std::string>& out) {
  // A bucket of one leaf, as a few tags are, tells its size without a
  // visit; a larger one grows the list as it goes.
  out.reserve(tags.OneLeafElements());
  size_t lastLength = 0;
  bool inOrder = true;
  platform::Error err =
      tags.ForEach([&](std::string_view key, std::optional<std::string_view> value) {
        if (!value) return platform::Error();
        if (key.size() < lastLength) inOrder = false;
        lastLength = key.size();
        out.emplace_back(*value);
        return platform::Error();
      });
  if (err || inOrder) return err;
  return sortByKeyLength(tags, out);
}

// Appends the entry made of what was read and the tags of `tagBucket`
// (none without one) to out.
platform::Error appendWithTags(std::string_view uuid, platform::Time&& start, platform::Time&& end,
                               const BucketView* tagBucket, std::vector<TimeEntry>& out) {
  std::vector<std::string> tags;
  if (tagBucket) {
    if (platform::Error err = readTags(*tagBucket, tags)) {
      return EntryReadError(err, "Unable to read entry tags");
    }
  }
  out.emplace_back(TimeEntry::ReadBack{}, uuid, std::move(start), std::move(end), std::move(tags));
  return platform::Error();
}

// The fields of an entry bucket that is one leaf, in one visit of its few
// elements instead of a lookup per key: what the lookups would give, an
// absent text read as the empty one.
struct Fields {
  std::string_view uuid, start, end, tags;  // tags: its element value
  bool hasTags = false;
};
Fields readOneLeaf(const BucketView& bucket) {
  Fields f;
  (void)bucket.ForEachElement([&](std::string_view key, std::string_view value, bool nested) {
    // By length first: every key is compared, once per entry.
    switch (key.size()) {
      case 3:
        if (!nested && key == kEndKey) f.end = value;
        break;
      case 4:
        if (nested && key == kTagsBucket) {
          f.tags = value;
          f.hasTags = true;
        } else if (!nested && key == kUUIDKey) {
          f.uuid = value;
        }
        break;
      case 5:
        if (!nested && key == kStartKey) f.start = value;
        break;
    }
    return platform::Error();  // one leaf: nothing to read, nothing to fail
  });
  return f;
}

// ParseTimestamp as a TimeReader.
bool readTime(std::string_view text, platform::Time& time) {
  platform::Result<platform::Time> read = platform::ParseTimestamp(text);
  if (read.ok()) time = std::move(read.value);
  return read.ok();
}

}  // namespace

platform::Error EntryView::readParts(const BucketView& bucket, TimeReader read) {
  // Why a time text does not read: rare, so it is read once more for it.
  auto unreadable = [](std::string_view text, const char* message) {
    return EntryReadError(platform::ParseTimestamp(text).err, message);
  };
  if (bucket.OneLeaf()) {
    // Nothing is left to read but the tags, so only the texts can fail.
    const Fields f = readOneLeaf(bucket);
    startText_ = f.start;
    if (!read(startText_, start_)) return unreadable(startText_, "Unable to read entry start time");
    endText_ = f.end;
    if (!read(endText_, end_)) return unreadable(endText_, "Unable to read entry end time");
    uuid_ = f.uuid;
    tagsValue_ = f.tags;
    tags_.reset();
    if (f.hasTags) tags_.emplace(bucket.Nested(f.tags));
    return platform::Error();
  }
  auto uuid = bucket.Get(kUUIDKey);
  if (!uuid.ok()) return EntryReadError(uuid.err, "Unable to read entry uuid");
  uuid_ = uuid.value.value_or(std::string_view());
  tagsValue_ = {};
  // The time stored under key, read into text and time.
  auto readStored = [&](std::string_view key, std::string_view& text, platform::Time& time,
                        const char* message) -> platform::Error {
    auto stored = bucket.Get(key);
    if (!stored.ok()) return EntryReadError(stored.err, message);
    text = stored.value.value_or(std::string_view());
    return read(text, time) ? platform::Error() : unreadable(text, message);
  };
  if (platform::Error err =
          readStored(kStartKey, startText_, start_, "Unable to read entry start time")) {
    return err;
  }
  if (platform::Error err = readStored(kEndKey, endText_, end_, "Unable to read entry end time")) {
    return err;
  }
  // No tags bucket (or a plain value under its name) means no tags.
  auto tagBucket = bucket.GetBucket(kTagsBucket);
  if (!tagBucket.ok()) return EntryReadError(tagBucket.err, "Unable to read entry tags");
  tags_ = std::move(tagBucket.value);
  return platform::Error();
}

platform::Error EntryView::Read(const BucketView& bucket) {
  if (platform::Error err = readParts(bucket, platform::ReadTimestampInstant)) return err;
  // Tags that cannot be read fail the entry, as reading them for a listing
  // would. A bucket of one leaf was checked as its view was made.
  if (tags_ && !tags_->OneLeaf()) {
    platform::Error err = tags_->ForEach(
        [](std::string_view, std::optional<std::string_view>) { return platform::Error(); });
    if (err) return EntryReadError(err, "Unable to read entry tags");
  }
  return platform::Error();
}

bool EntryView::HasTag(std::string_view tag) const {
  bool found = false;
  ForEachTag([&](std::string_view t) { found = found || t == tag; });
  return found;
}

platform::Error EntryView::AppendTo(std::vector<TimeEntry>& out) const {
  // Both texts have read as instants, so they read as times too.
  auto start = platform::ParseTimestamp(startText_);
  auto end = platform::ParseTimestamp(endText_);
  return appendWithTags(uuid_, std::move(start.value), std::move(end.value),
                        tags_ ? &*tags_ : nullptr, out);
}

bool TagKeyBefore(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

platform::Error ReadEntryBucket(const BucketView& bucket, std::vector<TimeEntry>& out) {
  EntryView e;
  if (platform::Error err = e.readParts(bucket, readTime)) return err;
  return appendWithTags(e.uuid_, std::move(e.start_), std::move(e.end_),
                        e.tags_ ? &*e.tags_ : nullptr, out);
}

}  // namespace kavo::timeentries
