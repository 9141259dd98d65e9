/*
 * Turns selection words into a period, tags and an archive flag, and tests entries against them.
 * ReadPeriodSelection takes the tags out first, then tries each remaining word as a calendar word,
 * a range and an archive word, in that order. Bounds that come from the calendar or a typed time
 * are built by FromCalendar in the local zone, which gives each the offset of its own date.
 */
#include "tools/common/period_selection.h"

#include "cmd/fuzzy_time.h"
#include "cmd/timer_refs.h"

namespace kavo::tools {
namespace {

using platform::Time;

Time localMidnight(int64_t year, int64_t month, int64_t day) {
  // Callers pass days and months outside the calendar and rely on FromCalendar to carry them over:
  // March 32 is April 1, April 0 is March 31.
  return Time::FromCalendar(year, month, day, 0, 0, 0, 0, platform::Zone::Local());
}

// kavo reads a typed time at today's offset; a period's bound is the wall
// clock reading at the offset of its own date.
Time atOwnOffset(const Time& typed) {
  // Only the clock reading is kept. "20240301" typed in April is read as 00:00+02:00 and becomes
  // 00:00+01:00, an hour later.
  const platform::CivilTime c = typed.civil();
  return Time::FromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second, 0,
                            platform::Zone::Local());
}

platform::Result<Period> readRange(const cmd::App& app, const std::string& word, const Time& now) {
  // The word must hold a "-", which the caller has checked.
  const size_t dash = word.find('-');
  const std::string first = word.substr(0, dash);
  const std::string second = word.substr(dash + 1);
  const auto unreadable = [&] {
    return platform::Fail<Period>(
        platform::Error::InvalidArgument("cannot read the range \"" + word + "\""));
  };
  // "2024-03-01-2024-03-10" splits into "2024" and "03-01-2024-03-10"; the dash left in the second
  // piece refuses it before anything is parsed.
  if (second.find('-') != std::string::npos) return unreadable();
  Period p;
  if (!first.empty()) {
    platform::Result<Time> t = cmd::parseFuzzyTime(app, first);
    if (!t.ok()) return unreadable();
    p.from = atOwnOffset(t.value);
  }
  if (second.empty()) {
    p.to = now;
  } else {
    platform::Result<Time> t = cmd::parseFuzzyTime(app, second);
    if (!t.ok()) return unreadable();
    p.to = atOwnOffset(t.value);
  }
  return {p, platform::Error()};
}

}  // namespace

Time CompanionNow(const cmd::App& app) {
  return Time::FromUnix(cmd::currentTime(app).unixSeconds(), 0, platform::Zone::Local());
}

std::optional<Period> CalendarPeriod(std::string_view word, const Time& now, int firstWeekday) {
  const platform::CivilTime today = now.local().civil();
  if (word == ":day") {
    return Period{localMidnight(today.year, today.month, today.day),
                  localMidnight(today.year, today.month, today.day + 1)};
  }
  if (word == ":week") {
    // The remainder can be negative, hence the added 7. On Sunday, March 31 with weeks from
    // Monday, (0 - 1) % 7 is -1, giving 6 days back to the 25th.
    const int back = ((today.weekday - firstWeekday) % 7 + 7) % 7;
    const int64_t first = today.day - back;
    return Period{localMidnight(today.year, today.month, first),
                  localMidnight(today.year, today.month, first + 7)};
  }
  if (word == ":month") {
    return Period{localMidnight(today.year, today.month, 1),
                  localMidnight(today.year, today.month + 1, 1)};
  }
  if (word == ":year") {
    return Period{localMidnight(today.year, 1, 1), localMidnight(today.year + 1, 1, 1)};
  }
  return std::nullopt;
}

bool PeriodSelection::holds(const timeentries::TimeEntry& e) const {
  return period.holds(e.GetStart()) && cmd::hasEveryTag(e, tags);
}

platform::Result<PeriodSelection> ReadPeriodSelection(const cmd::App& app,
                                                      const std::vector<std::string>& words,
                                                      const Time& now, int firstWeekday) {
  PeriodSelection sel;
  cmd::PulledTags pulled = cmd::pullTagsFromArgs(words);
  sel.tags = std::move(pulled.tags);
  for (const std::string& word : pulled.rest) {
    if (std::optional<Period> p = CalendarPeriod(word, now, firstWeekday)) {
      sel.period = *p;
      // Ranges are tried before archive words, so "arch-x" is read as a range.
      sel.periodGiven = true;
    } else if (word.find('-') != std::string::npos) {
      platform::Result<Period> range = readRange(app, word, now);
      if (!range.ok()) return platform::Fail<PeriodSelection>(range.err);
      sel.period = range.value;
      sel.periodGiven = true;
    } else if (word.starts_with("arch")) {
      sel.archive = true;
    } else {
      return platform::Fail<PeriodSelection>(
          platform::Error::InvalidArgument("unknown selection word \"" + word + "\""));
    }
  }
  return {std::move(sel), platform::Error()};
}

}  // namespace kavo::tools
