#pragma once

#include <string_view>
#include <vector>

#include "platform/error.h"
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

// The order tags are read back in: by the length of their keys, then by
// their bytes. For the keys 0, 1, 2, ... that saving writes, this is their
// numeric order, the order the tags were written in.
bool TagKeyBefore(std::string_view a, std::string_view b);

}  // namespace kavo::timeentries
