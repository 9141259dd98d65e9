/*
 * Turns time entries and the distance between two points in time into text for the terminal. diff
 * works out calendar fields, diffToString prints them, and the detail forms put that text, padded
 * to a column, beside the entry's start. The App overloads supply the clock's current time, which
 * running entries need in place of an end.
 */
#include "cmd/render.h"

#include <cstdio>
#include <utility>

#include "cmd/fuzzy_time.h"
#include "platform/pattern.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using timeentries::TimeEntry;

// `format` must hold exactly one %lld conversion, which the cast to long long matches.
std::string piece(const char* format, int64_t value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, format, static_cast<long long>(value));
  return buf;
}

// " [ a, b ] " for the detail forms; nothing without tags.
std::string detailTags(const TimeEntry& t) {
  const auto& tags = t.GetTags()->List();
  if (tags.empty()) return "";
  std::string out = " [ ";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ", ";
    out += tags[i];
  }
  out += " ] ";
  return out;
}

// The running or finished span of an entry, as diffToString shows it.
std::string spanText(const App& app, const TimeEntry& t) {
  return t.IsRunning() ? sinceToString(app, t.GetStart()) : diffToString(t.GetStart(), t.GetEnd());
}

}  // namespace

CalendarDiff diff(const Time& a_in, const Time& b_in) {
  Time a = a_in;
  // Converted before the swap, so both points stay in the first argument's zone whichever is
  // earlier.
  Time b = b_in.in(a.zone());
  if (a.after(b)) std::swap(a, b);
  platform::CivilTime x = a.civil();
  platform::CivilTime y = b.civil();

  CalendarDiff d;
  d.year = y.year - x.year;
  d.month = y.month - x.month;
  d.day = y.day - x.day;
  d.hour = y.hour - x.hour;
  d.min = y.minute - x.minute;
  d.sec = y.second - x.second;

  // Borrowing runs from seconds upwards because a borrow can push the next field below zero. From
  // 2023-01-31 10:00 to 2023-03-01 09:00 the raw fields are 2 months, -30 days, -1 hour; the hour
  // becomes 23 and the days -31, then January's 31 days make that 0 and leave 1 month.
  if (d.sec < 0) {
    d.sec += 60;
    --d.min;
  }
  if (d.min < 0) {
    d.min += 60;
    --d.hour;
  }
  if (d.hour < 0) {
    d.hour += 24;
    --d.day;
  }
  // One month is enough: x.day is at most its month's length and y.day at least 1, so even after
  // lending a day the sum is not below 0.
  if (d.day < 0) {
    // The borrowed month is the earlier point's own month.
    d.day += platform::DaysInMonth(x.year, x.month);
    --d.month;
  }
  if (d.month < 0) {
    d.month += 12;
    --d.year;
  }
  return d;
}

std::string diffToString(const Time& tm1, const Time& tm2) {
  CalendarDiff d = diff(tm1, tm2);
  std::string out;
  bool shown = false;
  auto add = [&](int64_t value, const char* format) {
    if (value > 0 || shown) {
      out += piece(format, value);
      shown = true;
    }
  };
  add(d.year, "%4lldy ");
  add(d.month, "%2lldm ");
  add(d.day, "%2lldd ");
  add(d.hour, "%2lldh ");
  add(d.min, "%2lldm ");
  add(d.sec, "%2llds");
  return out;
}

std::string sinceToString(const App& app, const Time& tm) {
  return diffToString(tm, currentTime(app));
}

std::string padLeft(std::string_view st, int64_t l) {
  std::string out(st);
  // Compared as signed numbers, so a negative `l` adds nothing instead of turning into a huge
  // width.
  if (static_cast<int64_t>(out.size()) < l) {
    out.insert(0, static_cast<size_t>(l - static_cast<int64_t>(out.size())), ' ');
  }
  return out;
}

std::string TimerToString(const App& app, const TimeEntry& t) {
  // A single reading of the clock serves both values, so the day threshold belongs to the same
  // moment as `now`.
  const Time now = currentTime(app);
  return TimerToString(t, now, timeentries::TodayThreshold(now));
}

std::string TimerToString(const TimeEntry& t, const Time& now, platform::Duration today) {
  static const platform::Pattern kClock("hh:mm");
  static const platform::Pattern kFull("YYYY/MM/DD hh:mm:ss");
  std::string out;
  std::string_view placeholder;
  if (t.StartsToday(now, today)) {
    out = kClock.format(t.GetStart());
    placeholder = "**:**";
  } else {
    out = kFull.format(t.GetStart());
    placeholder = "**:**:**";
  }
  out += " - ";
  if (t.IsRunning()) {
    out += placeholder;
  } else if (t.EndsToday(now, today)) {
    out += kClock.format(t.GetEnd());
  } else {
    out += kFull.format(t.GetEnd());
  }
  return out + timeentries::TagListText(*t.GetTags());
}

std::string TimerDetailToString(const App& app, const TimeEntry& t) {
  static const platform::Pattern kClock("hh:mm");
  std::string out = kClock.format(t.GetStart()) + " - ";
  out += t.IsRunning() ? std::string("**:**") : kClock.format(t.GetEnd());
  // 11 is the width of hours, minutes and seconds, as in " 1h 30m  0s"; a text with days is longer
  // and is not cut.
  out += " (" + padLeft(spanText(app, t), 11) + ") ";
  out += detailTags(t);
  return out;
}

std::string TimerDetailToLongString(const App& app, const TimeEntry& t) {
  static const platform::Pattern kLong("Mon _D hh:mm:ss");
  std::string out = kLong.format(t.GetStart());
  // 25 holds all six units: 6 characters for a year of up to four digits, 4 each for month, day,
  // hour and minute, 3 for seconds.
  out += " (" + padLeft(spanText(app, t), 25) + ") ";
  out += detailTags(t);
  return out;
}

std::string InferTimerDetailString(const App& app, const TimeEntry& t) {
  const Time reference = t.IsRunning() ? currentTime(app) : t.GetEnd();
  platform::Duration span = reference.sub(t.GetStart());
  // From 09:20 to 14:20 is 5h against 14h, so the short form; from 23:00 to 09:00 is 10h against
  // 9h, so the long one. With a reference hour of 0, even ten minutes gets the long form.
  if (span < platform::kHour * reference.hour()) return TimerDetailToString(app, t);
  return TimerDetailToLongString(app, t);
}

}  // namespace kavo::cmd
