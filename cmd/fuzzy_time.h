#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmd/app.h"
#include "platform/error.h"
#include "platform/pattern.h"
#include "platform/time.h"

namespace kavo::cmd {

// Reads a typed time such as "9:30", "9:15PM", "20240305 0907" or
// "2024-03-05 09:07" into a point in time.
//
// The patterns of app.fuzzyFormats are tried in order and the first one
// that consumes the whole of `t` decides (nothing is trimmed: a leading
// blank fails). The date and clock reading it yields are then taken as
// wall-clock time at the zone offset local time has at the moment of
// parsing (app.ctx.clock), whatever offset or zone name was typed, and the
// result carries that offset (the local zone when it matches, else a fixed
// zone). A reading without a date (1 January of year 0) is moved to today,
// keeping the clock reading.
//
// Errors (the value is then the zero point in time):
//   "Unable to parse time: " + t     no accepted format reads the text, or
//                                    it reads as the zero point in time,
//                                    which stands for no time at all, or
//                                    a reading without a date falls on a
//                                    day whose year has not four digits
// Never prints.
[[nodiscard]] platform::Result<platform::Time> parseFuzzyTime(const App& app, std::string_view t);

// The same with the formats and "now" given explicitly; `now` is read in
// the local zone.
[[nodiscard]] platform::Result<platform::Time> parseFuzzyTime(
    std::span<const platform::Pattern> formats, const platform::Time& now, std::string_view t);

// The two ends of a typed range such as "9:00-10:30", "9:00-" or "-12:00".
struct TimeRange {
  platform::Time first;
  platform::Time second;
};

// Reads a range argument of add and list: the piece before the first "-"
// and the piece between the first and the second "-" (later pieces are
// ignored), each with parseFuzzyTime; an empty piece is the zero point in
// time. nullopt when a non-empty piece is not a time, which drops the whole
// argument: so "2024-03-05" is no range. REQUIRES: `arg` holds a "-".
std::optional<TimeRange> pullTimeRange(std::span<const platform::Pattern> formats,
                                       const platform::Time& now, std::string_view arg);

// A short pattern for showing `t`, by how close its date (in t's own zone)
// is to the current local date: "hh:mm" for today, "MM/DD hh:mm" for
// another day of the same month, "YYYY-MM-DD hh:mm" otherwise. The caller
// formats with it.
std::string friendlyFormatForTime(const App& app, const platform::Time& t);
std::string friendlyFormatForTime(const platform::Time& now, const platform::Time& t);

// The current time as handlers see it: the App's clock, in the local zone.
platform::Time currentTime(const App& app);

}  // namespace kavo::cmd
