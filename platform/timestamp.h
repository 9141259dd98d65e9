#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/time.h"

namespace kavo::platform {

// The timestamp text of `t`: RFC 3339 with whole seconds and the zone
// offset, pattern YYYY-MM-DDThh:mm:ssZoff, in t's own zone, for example
// "2024-03-05T09:07:03+01:00" ("Z" for offset 0). Fractions of a second are
// dropped. The zero point in time is always "0001-01-01T00:00:00Z".
std::string FormatTimestamp(const Time& t);

// Reads timestamp text (the pattern YYYY-MM-DDThh:mm:ssZoff; a fraction
// after the seconds is accepted and kept). The zone of the result:
// UTC for "Z"; the local zone when the written offset equals the local
// zone's offset at that instant; otherwise a fixed zone of that offset with
// no name. "0001-01-01T00:00:00Z" reads back as the zero point in time.
// Offsets beyond +-23:59 are refused. On error the value is the zero point
// in time and the message tells what could not be read.
[[nodiscard]] Result<Time> ParseTimestamp(std::string_view text);

// ParseTimestamp without its shortcut for the form kavo writes: the
// general reading, which that shortcut must match on every text, for the
// tests and the fuzz target that compare them.
[[nodiscard]] Result<Time> ParseTimestampGenerally(std::string_view text);

// Sets `instant` to the instant of timestamp text, shown in UTC, where
// ParseTimestamp(text) succeeds: its time less its zone, no local offset
// looked up. False, and `instant` left as it is, where ParseTimestamp
// fails. For judging many stored times by their instants alone, without
// an error value for each.
[[nodiscard]] bool ReadTimestampInstant(std::string_view text, Time& instant);

// The default text form of a point in time, as the archive report shows
// it: "YYYY-MM-DD hh:mm:ss", then "." and the fraction only when it is not
// zero (up to nine digits, trailing zeros left out), " ", the offset as a
// sign and four digits, " ", and the zone's abbreviation, or for a zone
// without one the offset once more:
//   "2024-03-01 00:00:00 +0100 CET", "2024-03-01 00:00:00.5 +0530 +0530".
std::string DefaultTimeText(const Time& t);

}  // namespace kavo::platform
