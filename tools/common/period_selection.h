#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/app.h"
#include "platform/error.h"
#include "platform/time.h"
#include "timeentries/timeentry.h"

namespace kavo::tools {

// A stretch of time, a calendar period or a typed range: an entry belongs
// to it when its start lies in [from, to). Either end may be open. Because
// the start alone decides, the periods that cut a stretch into pieces share
// its entries out exactly: each belongs to one piece.
struct Period {
  std::optional<platform::Time> from;  // inclusive
  std::optional<platform::Time> to;    // exclusive

  bool holds(const platform::Time& start) const {
    return (!from || !start.before(*from)) && (!to || start.before(*to));
  }
};

// The current time of `app`'s clock in the local zone, to the whole second:
// running entries then count whole seconds, as stored ones do, and the
// seconds of a report's rows add up exactly to its total.
platform::Time CompanionNow(const cmd::App& app);

// The day of the week a week begins on: 0 Sunday (kavo list's :week),
// 1 Monday.
inline constexpr int kSunday = 0;

// The calendar period a period word names at `now`: ":day" today, ":week"
// the week holding today (beginning on `firstWeekday`), ":month" and
// ":year" the current ones. Each bound is local midnight at the offset in
// force on its own date, so a period across a daylight-saving change is
// still the calendar's. None for any other word.
std::optional<Period> CalendarPeriod(std::string_view word, const platform::Time& now,
                                     int firstWeekday = kSunday);

// What the selection words of a companion program select: the period,
// the archive (an "arch..." word) and the tags that must all be present.
struct PeriodSelection {
  Period period;             // open at both ends when no period was given
  bool periodGiven = false;  // a period word or a range was given
  bool archive = false;      // a word beginning with "arch"
  std::vector<std::string> tags;

  // Whether `e` starts within the period and carries every tag.
  bool holds(const timeentries::TimeEntry& e) const;
};

// Reads the selection words of kavo-export and kavo-report: +tag, ":day",
// ":week", ":month", ":year", "arch..." and a range, two typed times joined
// by one "-" ("20240301-20240401", "9:00-", "-12:00"). A typed time is read
// as kavo reads it (parseFuzzyTime), then put at the offset local time has
// on its own date rather than at today's. An empty first piece leaves the
// period open at the start; an empty second piece ends it at `now`. A later
// period word or range replaces an earlier one.
//
// Unlike kavo list, which ignores what it cannot read, a word that selects
// nothing is an error, so that a typing mistake cannot silently select a
// different period (InvalidArgument, the text for the user):
//   unknown selection word "<word>"   not one of the words above
//   cannot read the range "<word>"    a piece is not a time, or there are
//                                     more than two ("2024-03-01-2024-03-10")
[[nodiscard]] platform::Result<PeriodSelection> ReadPeriodSelection(
    const cmd::App& app, const std::vector<std::string>& words, const platform::Time& now,
    int firstWeekday = kSunday);

}  // namespace kavo::tools
