#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"
#include "timeentries/tag_collection.h"

namespace kavo::timeentries {

// One tracked span of time. An entry whose end is the zero point in time is
// running; all others are finished.
//
// Copies of an entry share its TagCollection (the shared_ptr is copied, not
// the tags), so a tag added through one copy shows through every copy; uuid,
// start and end are per copy. Every entry refers to a collection, never to
// none: constructors replace a null `tags` with a fresh empty one.
class TimeEntry {
 public:
  // An empty uuid, zero start and end, no tags.
  TimeEntry();

  // An entry exactly as given, unchecked: for entries read back from a
  // database, whose uuid may be any text (also empty). New entries come
  // from CreateTimeEntry.
  TimeEntry(std::string uuid, platform::Time start, platform::Time end,
            std::shared_ptr<TagCollection> tags);

  // The same for an entry just read, with `tags` in a collection of its
  // own: everything is made in place, as reading every stored entry wants.
  struct ReadBack {};
  TimeEntry(ReadBack, std::string_view uuid, platform::Time&& start, platform::Time&& end,
            std::vector<std::string>&& tags);

  const std::string& GetUUID() const { return uuid_; }
  const platform::Time& GetStart() const { return start_; }
  const platform::Time& GetEnd() const { return end_; }
  // Never null.
  const std::shared_ptr<TagCollection>& GetTags() const { return tags_; }

  // Replaces the end; no check against the start. The zero point in time
  // makes the entry running again.
  void SetEnd(platform::Time end) { end_ = std::move(end); }

  // True when the end is the zero point in time.
  bool IsRunning() const { return end_.isZero(); }

  // Same identity: the uuid texts are equal byte for byte. Start, end and
  // tags are not compared.
  bool Equals(const TimeEntry& other) const { return uuid_ == other.uuid_; }

  // True when some tag equals `tag` exactly (case-sensitive).
  bool HasTag(std::string_view tag) const { return tags_->Index(tag) >= 0; }

  // Appends `tag` unless HasTag(tag).
  void AddTag(std::string tag);

  // Removes the first tag equal to `tag`; later duplicates stay. Does
  // nothing when the tag is absent.
  void RemoveTag(std::string_view tag);

  // "Today" is measured back from `now` (the current time; it is read in the
  // local zone): the threshold is now's hour and minute as a span (seconds
  // and fractions not counted), and the test is whether the time elapsed
  // from the start (or end) to now is strictly below that threshold. So a
  // start in the future counts as today, and a running entry (zero end)
  // never ends today.
  bool StartsToday(const platform::Time& now) const;
  bool EndsToday(const platform::Time& now) const;
  // StartsToday and EndsToday with the threshold TodayThreshold(now) worked
  // out once by the caller, for testing many entries against one now.
  bool StartsToday(const platform::Time& now, platform::Duration today) const {
    return now.sub(start_) < today;
  }
  bool EndsToday(const platform::Time& now, platform::Duration today) const {
    return now.sub(end_) < today;
  }

  // One-line text form: the start's timestamp text; for a finished entry
  // " - " and the end's; with tags " [ " and each tag followed by a blank,
  // then "]"; for a running entry " Running"; with a uuid " (uuid)".
  // Example: "2024-03-05T09:00:00+01:00 - 2024-03-05T10:30:00+01:00 [ work ] (U)".
  std::string String() const;

 private:
  std::string uuid_;
  platform::Time start_;
  platform::Time end_;
  std::shared_ptr<TagCollection> tags_;
};

// The threshold of StartsToday and EndsToday for `now`: now's local hour
// and minute as a span.
platform::Duration TodayThreshold(const platform::Time& now);

// The tags as entry renderings show them: " [ ", each tag followed by a
// blank, "]" (" [ work meeting ]"); the empty text without tags.
std::string TagListText(const TagCollection& tags);

// A new entry with a fresh random UUID, the given start and end (the zero
// point in time for a running entry) and `tags` itself (shared, not copied;
// null gives a fresh empty collection). Errors:
//   "No start time given"            start is the zero point in time
//   "End time is before start time"  end is not zero and not strictly later
//                                    than start (as instants; equal fails)
//   the UUID generator's error       the random source failed
// On error the value is a default entry that callers must not use.
[[nodiscard]] platform::Result<TimeEntry> CreateTimeEntry(platform::Time start, platform::Time end,
                                                          std::shared_ptr<TagCollection> tags);

}  // namespace kavo::timeentries
