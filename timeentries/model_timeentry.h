#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/time.h"
#include "store/db.h"
#include "timeentries/timeentry.h"

// How one time entry is laid out in a category's bucket. Stored files rely
// on this layout; it does not change.
//
//   <category bucket>/<start text>/      the entry bucket, named by the
//                                        timestamp text of the start in the
//                                        start's own zone (whole seconds)
//       uuid   = the uuid text
//       start  = timestamp text of the start (the bucket's name)
//       end    = timestamp text of the end; 0001-01-01T00:00:00Z while running
//       tags/                            only when there are tags
//           0 = first tag, 1 = second, ... (decimal, no leading zeros)
//
// Because the bucket is named by the start, two entries whose starts give
// the same text cannot both live in one category; saving refuses the
// second (EntryExistsError).
namespace kavo::timeentries {

inline constexpr const char* kUUIDKey = "uuid";
inline constexpr const char* kStartKey = "start";
inline constexpr const char* kEndKey = "end";
inline constexpr const char* kTagsBucket = "tags";

// The bucket name of an entry: the timestamp text of its start.
std::string EntryBucketName(const TimeEntry& entry);

// Every timestamp text sorts at or after this one; a name that sorts
// before it is no start text.
inline constexpr std::string_view kLeastStartText = "0000-01-01T00:00:00";

// A name at or before the name of every entry bucket whose start text
// reads as a time later than `bound`. Start texts sort by the local date
// and time they begin with (YYYY-MM-DDThh:mm:ss; a one-digit hour sorts
// later still), which lies less than a day from the instant, so this is
// the UTC date and time a whole day before `bound` in that form. Empty
// when that day is outside the years 0000 to 9999: no name is ruled out.
std::string LeastNameStartingAfter(const platform::Time& bound);

// The path of an entry bucket in the category bucket `bucket`.
store::BucketPath EntryPath(const std::string& bucket, const std::string& startText);

// An entry that cannot be read: `message` ("Unable to read entry uuid",
// ... start time, end time, tags) with the kind of its cause `why`; a
// stored text that does not parse makes a damaged entry.
platform::Error EntryReadError(const platform::Error& why, std::string message);

// "An entry starting at <startText> already exists".
platform::Error EntryExistsError(const std::string& startText);

// Writes the whole entry into `category`'s bucket inside `tx`: uuid, start,
// end, and the tags afresh, so that none of an earlier save remains. Checks
// nothing: callers refuse clashes first.
[[nodiscard]] platform::Error PutEntry(store::PathTx& tx, int category, const TimeEntry& entry);

}  // namespace kavo::timeentries
