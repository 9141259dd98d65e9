/*
 * Builds time entries, edits their tags and renders them as text. CreateTimeEntry validates its
 * times before constructing, while the constructors take values as given. Each constructor leaves
 * tags_ non-null, which the tag methods and String rely on when they dereference it unchecked.
 */
#include "timeentries/timeentry.h"

#include <utility>

#include "platform/duration.h"
#include "platform/timestamp.h"
#include "platform/uuid.h"

namespace kavo::timeentries {
// The span of "today" as seen from `now`: its local hour and minute, with
// seconds and fractions left out.
platform::Duration TodayThreshold(const platform::Time& now) {
  const platform::CivilTime c = now.local().civil();
  // At 14:37:50 the threshold is 14h37m. A start at 00:00:30 lies 14h37m20s back and counts as
  // today, but one at 00:00:00 lies 14h37m50s back and does not.
  return platform::kHour * c.hour + platform::kMinute * c.minute;
}

TimeEntry::TimeEntry() : tags_(std::make_shared<TagCollection>()) {}

TimeEntry::TimeEntry(std::string uuid, platform::Time start, platform::Time end,
                     std::shared_ptr<TagCollection> tags)
    : uuid_(std::move(uuid)),
      start_(std::move(start)),
      end_(std::move(end)),
      tags_(std::move(tags)) {
  // Tests the member, because the parameter was moved from above and is null by now.
  if (!tags_) tags_ = std::make_shared<TagCollection>();
}

TimeEntry::TimeEntry(ReadBack, std::string_view uuid, platform::Time&& start, platform::Time&& end,
                     std::vector<std::string>&& tags)
    : uuid_(uuid),
      start_(std::move(start)),
      end_(std::move(end)),
      tags_(std::make_shared<TagCollection>(std::move(tags))) {}

void TimeEntry::AddTag(std::string tag) {
  // The lookup has to come before the move, which gives the text away.
  if (!HasTag(tag)) tags_->Push(std::move(tag));
}

void TimeEntry::RemoveTag(std::string_view tag) {
  const int pos = tags_->Index(tag);
  // Without this check an absent tag would reach Remove as -1 and print the invalid-index line.
  if (pos >= 0) tags_->Remove(pos);
}

// Time::sub saturates, so the span since the zero point in time (far beyond
// the range of a Duration) still compares as larger than any threshold.
bool TimeEntry::StartsToday(const platform::Time& now) const {
  return StartsToday(now, TodayThreshold(now));
}

bool TimeEntry::EndsToday(const platform::Time& now) const {
  return EndsToday(now, TodayThreshold(now));
}

std::string TimeEntry::String() const {
  std::string s = platform::FormatTimestamp(start_);
  if (!end_.isZero()) {
    s += " - ";
    s += platform::FormatTimestamp(end_);
  }
  s += TagListText(*tags_);
  // A running entry tagged work reads "2024-03-05T09:00:00+01:00 [ work ] Running (U)".
  if (end_.isZero()) s += " Running";
  if (!uuid_.empty()) {
    s += " (";
    s += uuid_;
    s += ')';
  }
  return s;
}

std::string TagListText(const TagCollection& tags) {
  if (tags.Length() == 0) return std::string();
  std::string s = " [ ";
  for (const std::string& tag : tags.List()) {
    s += tag;
    s += ' ';
  }
  s += ']';
  return s;
}

platform::Result<TimeEntry> CreateTimeEntry(platform::Time start, platform::Time end,
                                            std::shared_ptr<TagCollection> tags) {
  platform::Result<std::string> uuid = platform::NewUUID();
  // The UUID is drawn first, so a generator failure is reported even when the times are invalid
  // too.
  if (!uuid.ok()) return {TimeEntry(), uuid.err};
  if (start.isZero())
    return platform::Fail<TimeEntry>(platform::Error::InvalidArgument("No start time given"));
  // A zero end skips the comparison, as it marks a running entry and would not be later than an
  // ordinary start.
  if (!end.isZero() && !end.after(start)) {
    return platform::Fail<TimeEntry>(
        platform::Error::InvalidArgument("End time is before start time"));
  }
  return {TimeEntry(std::move(uuid.value), std::move(start), std::move(end), std::move(tags)), {}};
}

}  // namespace kavo::timeentries
