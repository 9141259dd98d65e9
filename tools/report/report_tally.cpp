#include "tools/report/report_tally.h"

#include <algorithm>
#include <map>

namespace kavo::tools::report {
namespace {

using platform::Duration;
using timeentries::TimeEntry;

Duration saturatingAdd(Duration a, Duration b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a.nanoseconds(), b.nanoseconds(), &sum)) {
    return b.nanoseconds() > 0 ? Duration::Max() : Duration::Min();
  }
  return Duration(sum);
}

// Keyed by tag; the missing tag (std::nullopt) sorts first in the map,
// which the sort below does not depend on.
using TagSums = std::map<std::optional<std::string>, Duration>;

void addToTags(TagSums& sums, const TimeEntry& e, Duration d) {
  const std::vector<std::string>& tags = e.GetTags()->List();
  if (tags.empty()) {
    Duration& s = sums[std::nullopt];
    s = saturatingAdd(s, d);
    return;
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    // A tag listed twice on one entry (a damaged file) counts once.
    if (std::find(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(i), tags[i]) !=
        tags.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    Duration& s = sums[tags[i]];
    s = saturatingAdd(s, d);
  }
}

std::vector<TagTotal> sorted(const TagSums& sums) {
  std::vector<TagTotal> out;
  out.reserve(sums.size());
  for (const auto& [tag, total] : sums) out.push_back({tag, total});
  // The map already orders by name (no tag first), so a stable sort by
  // time keeps equal times in name order.
  std::stable_sort(out.begin(), out.end(),
                   [](const TagTotal& a, const TagTotal& b) { return a.total > b.total; });
  return out;
}

// Normalises a date whose day may lie outside its month (a week's Sunday
// counted back from a day early in the month).
Date dateOf(int64_t year, int month, int64_t day) {
  const platform::CivilTime c =
      platform::Time::FromCalendar(year, month, day, 12, 0, 0, 0, platform::Zone::UTC()).civil();
  return Date{c.year, c.month, c.day, c.weekday};
}

Date periodOf(const platform::CivilTime& start, GroupBy by) {
  switch (by) {
    case GroupBy::Week:
      return dateOf(start.year, start.month, start.day - start.weekday);
    case GroupBy::Month:
      return dateOf(start.year, start.month, 1);
    default:
      return Date{start.year, start.month, start.day, start.weekday};
  }
}

struct PeriodSums {
  Duration total;
  TagSums tags;
};

void addToPeriod(std::map<Date, PeriodSums>& periods, const platform::CivilTime& start, GroupBy by,
                 const TimeEntry& e, Duration d) {
  PeriodSums& p = periods[periodOf(start, by)];
  p.total = saturatingAdd(p.total, d);
  addToTags(p.tags, e, d);
}

// An entry longer than this (a damaged end, most likely) is not cut: one
// row per day of centuries would cost time and memory for nothing.
constexpr Duration kLongestSplit = platform::kHour * (24 * 366 * 10);

// The pieces of [start, end) between local midnights, each counted for the
// day it lies in.
void addSplit(std::map<Date, PeriodSums>& periods, GroupBy by, const TimeEntry& e,
              const platform::Time& end) {
  platform::Time from = e.GetStart().local();
  if (!from.before(end) || end.sub(from) > kLongestSplit) {
    addToPeriod(periods, from.civil(), by, e, end.sub(from));
    return;
  }
  while (from.before(end)) {
    const platform::CivilTime day = from.civil();
    platform::Time next = platform::Time::FromCalendar(day.year, day.month, day.day + 1, 0, 0, 0, 0,
                                                       platform::Zone::Local());
    if (end.before(next)) next = end;
    addToPeriod(periods, day, by, e, next.sub(from));
    from = next.local();
  }
}

}  // namespace

Tally TallyEntries(const std::vector<StoredEntry>& entries, const platform::Time& until, GroupBy by,
                   bool split) {
  Tally tally;
  TagSums tags;
  std::map<Date, PeriodSums> periods;
  for (const StoredEntry& s : entries) {
    const TimeEntry& e = *s.entry;
    const platform::Time& end = e.IsRunning() ? until : e.GetEnd();
    const Duration d = end.sub(e.GetStart());
    ++tally.entries;
    tally.total = saturatingAdd(tally.total, d);
    addToTags(tags, e, d);
    if (by == GroupBy::Tag) continue;
    if (split) {
      addSplit(periods, by, e, end);
    } else {
      addToPeriod(periods, e.GetStart().civil(), by, e, d);
    }
  }
  tally.tags = sorted(tags);
  for (const auto& [first, sums] : periods) {
    tally.periods.push_back({first, sums.total, sorted(sums.tags)});
  }
  return tally;
}

}  // namespace kavo::tools::report
