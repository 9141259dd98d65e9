#include "timeentries/entry_bucket.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/timestamp.h"
#include "timeentries/model_timeentry.h"

namespace kavo::timeentries {
namespace {

using store::kv::BucketView;

// The plain values of `tags` in the order of their keys. The store visits
// keys in byte order (0, 1, 10, 11, 2, ...), so the wanted order is that
// one sorted stably by key length; with ten tags or fewer they agree.
platform::Error readTags(const BucketView& tags, std::vector<std::string>& out) {
  size_t count = 0;
  platform::Error err = tags.ForEach([&](std::string_view, std::optional<std::string_view> value) {
    if (value) ++count;
    return platform::Error();
  });
  if (err) return err;
  out.reserve(count);
  // Key lengths in visiting order; on the heap only for many tags.
  constexpr size_t kOnStack = 16;
  uint32_t onStack[kOnStack];
  std::vector<uint32_t> onHeap(count > kOnStack ? count : 0);
  uint32_t* lengths = count > kOnStack ? onHeap.data() : onStack;
  bool inOrder = true;
  err = tags.ForEach([&](std::string_view key, std::optional<std::string_view> value) {
    if (!value) return platform::Error();
    // The count is of this same state; more values cannot appear.
    if (out.size() == count) return platform::Error("tags changed while read");
    const size_t i = out.size();
    lengths[i] = static_cast<uint32_t>(key.size());
    if (i > 0 && lengths[i] < lengths[i - 1]) inOrder = false;
    out.emplace_back(*value);
    return platform::Error();
  });
  if (err || inOrder) return err;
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

// The timestamp stored under key, or an error when it cannot be read.
platform::Result<platform::Time> readTime(const BucketView& bucket, std::string_view key) {
  auto text = bucket.Get(key);
  if (!text.ok()) return {platform::Time(), text.err};
  return platform::ParseTimestamp(text.value.value_or(std::string_view()));
}

// The entry made of what was read and the tags of `tagBucket` (none
// without one).
platform::Result<TimeEntry> withTags(std::string_view uuid, platform::Time start,
                                     platform::Time end, const BucketView* tagBucket) {
  std::vector<std::string> tags;
  if (tagBucket) {
    if (platform::Error err = readTags(*tagBucket, tags)) {
      return platform::Fail<TimeEntry>(EntryReadError(err, "Unable to read entry tags"));
    }
  }
  return {TimeEntry(std::string(uuid), std::move(start), std::move(end),
                    std::make_shared<TagCollection>(std::move(tags))),
          platform::Error()};
}

// The fields of an entry bucket that is one leaf, in one visit of its few
// elements instead of a lookup per key: what the lookups would give.
struct Fields {
  std::optional<std::string_view> uuid, start, end, tags;  // tags: its element value
};
Fields readOneLeaf(const BucketView& bucket) {
  Fields f;
  (void)bucket.ForEachElement([&](std::string_view key, std::string_view value, bool nested) {
    if (nested) {
      if (key == kTagsBucket) f.tags = value;
    } else if (key == kUUIDKey) {
      f.uuid = value;
    } else if (key == kStartKey) {
      f.start = value;
    } else if (key == kEndKey) {
      f.end = value;
    }
    return platform::Error();  // one leaf: nothing to read, nothing to fail
  });
  return f;
}

// The entry of an entry bucket that is one leaf: nothing is left to
// read but the tags, so only the texts and the tags can fail.
platform::Result<TimeEntry> oneLeafEntry(const BucketView& bucket) {
  const Fields f = readOneLeaf(bucket);
  auto start = platform::ParseTimestamp(f.start.value_or(std::string_view()));
  if (!start.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(start.err, "Unable to read entry start time"));
  }
  auto end = platform::ParseTimestamp(f.end.value_or(std::string_view()));
  if (!end.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(end.err, "Unable to read entry end time"));
  }
  std::optional<BucketView> tags;
  if (f.tags) tags = bucket.Nested(*f.tags);
  return withTags(f.uuid.value_or(std::string_view()), std::move(start.value), std::move(end.value),
                  tags ? &*tags : nullptr);
}

}  // namespace

bool TagKeyBefore(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

platform::Result<TimeEntry> ReadEntryBucket(const BucketView& bucket) {
  if (bucket.OneLeaf()) return oneLeafEntry(bucket);
  auto uuid = bucket.Get(kUUIDKey);
  if (!uuid.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(uuid.err, "Unable to read entry uuid"));
  }
  auto start = readTime(bucket, kStartKey);
  if (!start.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(start.err, "Unable to read entry start time"));
  }
  auto end = readTime(bucket, kEndKey);
  if (!end.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(end.err, "Unable to read entry end time"));
  }
  // No tags bucket (or a plain value under its name) means no tags.
  auto tagBucket = bucket.GetBucket(kTagsBucket);
  if (!tagBucket.ok()) {
    return platform::Fail<TimeEntry>(EntryReadError(tagBucket.err, "Unable to read entry tags"));
  }
  return withTags(uuid.value.value_or(std::string_view()), std::move(start.value),
                  std::move(end.value), tagBucket.value ? &*tagBucket.value : nullptr);
}

}  // namespace kavo::timeentries
