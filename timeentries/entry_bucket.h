#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/duration.h"
#include "platform/error.h"
#include "platform/time.h"
#include "store/kv/bucket_view.h"
#include "timeentries/timeentry.h"

// Reading one entry bucket (layout: model_timeentry.h) as it is stored.
namespace kavo::timeentries {

// Appends the entry `bucket` holds to `out`, or appends nothing and
// returns why it cannot be read. An absent uuid reads as the empty text.
// Errors, checked in this order: "Unable to read entry uuid", "Unable to
// read entry start time" (also when it is missing or not timestamp text),
// "Unable to read entry end time" (likewise), "Unable to read entry tags".
// Tags come in the numeric order of their keys (TagKeyBefore). Allocates
// only what the entry keeps (and what `out` grows by).
[[nodiscard]] platform::Error ReadEntryBucket(const store::kv::BucketView& bucket,
                                              std::vector<TimeEntry>& out);

// An entry bucket read only as far as judging its entry takes, for walks
// that keep few of the entries they meet: its start and end as instants
// (shown in UTC, no local offset looked up), its uuid and tags left where
// they lie and only checked. It refers to the bucket view it was read from
// and to the texts in it: valid while that view is. Reading allocates
// nothing.
class EntryView {
 public:
  // Reads `bucket`, failing exactly where ReadEntryBucket fails, with its
  // error; on error the entry must not be used.
  [[nodiscard]] platform::Error Read(const store::kv::BucketView& bucket);

  // The instants of the start and the end, in UTC.
  const platform::Time& GetStart() const { return start_; }
  const platform::Time& GetEnd() const { return end_; }
  // As TimeEntry's: the end is the zero point in time; the end lies less
  // than `today` (TodayThreshold(now)) before `now`.
  bool IsRunning() const { return end_.isZero(); }
  bool EndsToday(const platform::Time& now, platform::Duration today) const {
    return now.sub(end_) < today;
  }

  // True when some tag equals `tag` exactly.
  bool HasTag(std::string_view tag) const;

  // Calls fn(std::string_view) for every tag, in the byte order of their
  // keys; each text is valid during its call only.
  template <typename Fn>
  void ForEachTag(Fn&& fn) const {
    if (!tags_) return;
    // Read already: a walk of the same pages fails nowhere now.
    (void)tags_->ForEach([&](std::string_view, std::optional<std::string_view> value) {
      if (value) fn(*value);
      return platform::Error();
    });
  }

  // The tags bucket as the entry stores it (its element value), when the
  // entry has tags and is one leaf; else empty. Within one transaction
  // entries whose values are equal have the same tags: the value holds the
  // bucket's whole image, or names its root page.
  std::string_view TagsValue() const { return tagsValue_; }

  // Appends the whole entry to `out`, as ReadEntryBucket reads it.
  [[nodiscard]] platform::Error AppendTo(std::vector<TimeEntry>& out) const;

 private:
  friend platform::Error ReadEntryBucket(const store::kv::BucketView& bucket,
                                         std::vector<TimeEntry>& out);
  // Reads timestamp text into a time; false where ParseTimestamp fails.
  using TimeReader = bool (*)(std::string_view, platform::Time&);

  // Reads the uuid, the time texts and the tags bucket of `bucket`, and
  // the times with `read`; errors as ReadEntryBucket's, tags unchecked.
  platform::Error readParts(const store::kv::BucketView& bucket, TimeReader read);

  std::string_view uuid_, startText_, endText_, tagsValue_;
  platform::Time start_, end_;
  std::optional<store::kv::BucketView> tags_;  // none: no tags
};

// The order tags are read back in: by the length of their keys, then by
// their bytes. For the keys 0, 1, 2, ... that saving writes, this is their
// numeric order, the order the tags were written in.
bool TagKeyBefore(std::string_view a, std::string_view b);

}  // namespace kavo::timeentries
