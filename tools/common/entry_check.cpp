/*
 * Turns a raw record into an entry ready to store, or into the reason why it is refused.
 * CheckedEntry cuts the times to whole seconds first, and the later checks and the entry itself
 * use only the cut times. A zero end means a running entry throughout, so it is passed on as zero.
 * The first failed check decides the message.
 */
#include "tools/common/entry_check.h"

#include <memory>
#include <utility>

#include "platform/timestamp.h"
#include "timeentries/tag_collection.h"
#include "timeentries/timeentry.h"

namespace kavo::tools {
namespace {

using platform::Time;
using timeentries::ImportItem;

Time wholeSeconds(const Time& t) { return Time::FromUnix(t.unixSeconds(), 0, t.zone()); }

// Written as timestamp text and read back, the same second.
bool writable(const Time& t) {
  // The round trip catches a time whose text does not parse or parses to another second.
  auto back = platform::ParseTimestamp(platform::FormatTimestamp(t));
  return back.ok() && back.value.unixSeconds() == t.unixSeconds();
}

}  // namespace

platform::Result<ImportItem> CheckedEntry(RawEntry raw) {
  if (raw.start.isZero()) return platform::Fail<ImportItem>("no start time");
  const Time start = wholeSeconds(raw.start);
  const Time end = raw.end.isZero() ? Time() : wholeSeconds(raw.end);
  if (!writable(start) || (!end.isZero() && !writable(end))) {
    return platform::Fail<ImportItem>("time out of range");
  }
  // A record from 09:00:00.2 to 09:00:00.9 is refused here, since both times have become 09:00:00.
  if (!end.isZero() && !end.after(start)) return platform::Fail<ImportItem>("end before start");
  for (const std::string& tag : raw.tags) {
    if (tag.size() > kMaxTagBytes) {
      return platform::Fail<ImportItem>("a tag longer than " + std::to_string(kMaxTagBytes) +
                                        " bytes");
    }
  }
  int category = raw.category;
  if (category == 0) category = end.isZero() ? timeentries::TypeCurrent : timeentries::TypeRecent;
  // Only a category given by the record can fail these two checks; one derived from the end always
  // fits it.
  if (end.isZero() && category != timeentries::TypeCurrent) {
    return platform::Fail<ImportItem>("a running entry (no end) cannot be in " +
                                      timeentries::TypeToString(category));
  }
  if (!end.isZero() && category == timeentries::TypeCurrent) {
    return platform::Fail<ImportItem>("a finished entry cannot be in current");
  }

  auto tags = std::make_shared<timeentries::TagCollection>(std::move(raw.tags));
  // An empty uuid counts as none, and CreateTimeEntry then makes the entry.
  if (raw.uuid && !raw.uuid->empty()) {
    return {ImportItem{category, timeentries::TimeEntry(std::move(*raw.uuid), start, end, tags)},
            platform::Error()};
  }
  auto made = timeentries::CreateTimeEntry(start, end, tags);
  if (!made.ok()) return {ImportItem(), made.err};
  return {ImportItem{category, std::move(made.value)}, platform::Error()};
}

}  // namespace kavo::tools
