#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/app.h"
#include "platform/time.h"
#include "timeentries/timeentry.h"

namespace kavo::cmd {

// A calendar difference: six whole numbers, none negative.
struct CalendarDiff {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  int64_t hour = 0;
  int64_t min = 0;
  int64_t sec = 0;

  bool operator==(const CalendarDiff&) const = default;
};

// The calendar difference between `a` and `b`, in either order. `b` is read
// in a's zone; the later of the two has the earlier's fields subtracted
// from its own, field by field, and negative fields borrow from the next
// larger one (60 seconds, 60 minutes, 24 hours, the days of the earlier
// point's month, 12 months). Fractions of a second are ignored. From
// 2024-01-31 00:00 to 2024-03-01 00:00 this gives 1 month 1 day.
CalendarDiff diff(const platform::Time& a, const platform::Time& b);

// The difference as text, from the largest non-zero unit down to seconds,
// every smaller unit shown once a larger one was: "%4dy ", "%2dm ", "%2dd ",
// "%2dh ", "%2dm ", "%2ds" (wider numbers printed whole). Equal points in
// time give the empty text; 5 seconds give " 5s"; 1h30m gives " 1h 30m  0s".
std::string diffToString(const platform::Time& tm1, const platform::Time& tm2);

// diffToString from `tm` to the current time of the App's clock.
std::string sinceToString(const App& app, const platform::Time& tm);

// `st` with blanks put in front until it is `l` bytes long; a text already
// that long or longer is returned unchanged.
std::string padLeft(std::string_view st, int64_t l);

// The one-line rendering of an entry used in lists and in the messages of
// start, add, modify and delete. A start of today (TimeEntry::StartsToday)
// shows as hh:mm, any other as YYYY/MM/DD hh:mm:ss; the end likewise by
// EndsToday, and a running entry shows the placeholder "**:**" (after a
// start of today) or "**:**:**". Tags follow as " [ a b ]". Examples:
//   "09:00 - 10:30 [ work meeting ]"   "2024/03/04 22:00:00 - **:**:**"
std::string TimerToString(const App& app, const timeentries::TimeEntry& t);
// The same against `now` and its TodayThreshold, worked out once by a caller
// that renders many entries.
std::string TimerToString(const timeentries::TimeEntry& t, const platform::Time& now,
                          platform::Duration today);

// The short detail form used by status: "hh:mm - hh:mm (<diff>) " for a
// finished entry, "hh:mm - **:** (<since>) " for a running one, the
// difference padded on the left to 11 characters; with tags
// " [ a, b ] " follows.
std::string TimerDetailToString(const App& app, const timeentries::TimeEntry& t);

// The long detail form: the start as "Mon _D hh:mm:ss", then " (", the
// difference (or the time since the start, for a running entry) padded to
// 25 characters, ") ", and the tags as in the short form. No end time.
std::string TimerDetailToLongString(const App& app, const timeentries::TimeEntry& t);

// The short form when the entry's span (to its end, or to now while it
// runs) is shorter than the hours elapsed since that reference time's
// midnight (its hour of the day, whole hours), the long form otherwise.
std::string InferTimerDetailString(const App& app, const timeentries::TimeEntry& t);

}  // namespace kavo::cmd
