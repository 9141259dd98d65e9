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

BillValue saturatingAdd(BillValue a, BillValue b) {
  __extension__ typedef unsigned __int128 Unsigned;
  const BillValue max = static_cast<BillValue>(~Unsigned{0} >> 1);
  BillValue sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? max : -max - 1;
  return sum;
}

// What one entry adds to each sum it is part of.
struct Share {
  Duration counted;
  Duration billed;
  BillValue value = 0;
};

struct Sums {
  Duration total;
  Duration billed;
  BillValue value = 0;

  void add(const Share& s) {
    total = saturatingAdd(total, s.counted);
    billed = saturatingAdd(billed, s.billed);
    value = saturatingAdd(value, s.value);
  }
};

// Keyed by tag; the missing tag (std::nullopt) sorts first in the map,
// which the sort below does not depend on.
using TagSums = std::map<std::optional<std::string>, Sums>;

void addToTags(TagSums& sums, const TimeEntry& e, const Share& share) {
  const std::vector<std::string>& tags = e.GetTags()->List();
  if (tags.empty()) {
    sums[std::nullopt].add(share);
    return;
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    // A tag listed twice on one entry (a damaged file) counts once.
    if (std::find(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(i), tags[i]) !=
        tags.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    sums[tags[i]].add(share);
  }
}

std::vector<TagTotal> sorted(const TagSums& sums) {
  std::vector<TagTotal> out;
  out.reserve(sums.size());
  for (const auto& [tag, s] : sums) out.push_back({tag, s.total, s.billed, s.value});
  // The map already orders by name (no tag first), so a stable sort by
  // time keeps equal times in name order.
  std::stable_sort(out.begin(), out.end(),
                   [](const TagTotal& a, const TagTotal& b) { return a.total > b.total; });
  return out;
}

// Normalises a date whose day may lie outside its month (a week's first
// day counted back from a day early in the month).
Date dateOf(int64_t year, int64_t month, int64_t day) {
  const platform::CivilTime c =
      platform::Time::FromCalendar(year, month, day, 12, 0, 0, 0, platform::Zone::UTC()).civil();
  return Date{c.year, c.month, c.day, c.weekday};
}

struct PeriodSums {
  Sums sums;
  TagSums tags;
};

}  // namespace

Duration CountedDuration(const TimeEntry& e, const platform::Time& until) {
  return (e.IsRunning() ? until : e.GetEnd()).sub(e.GetStart());
}

Date PeriodOf(const platform::CivilTime& start, GroupBy by, int firstWeekday) {
  switch (by) {
    case GroupBy::Week:
      return dateOf(start.year, start.month, start.day - (start.weekday - firstWeekday + 7) % 7);
    case GroupBy::Month:
      return dateOf(start.year, start.month, 1);
    default:
      return Date{start.year, start.month, start.day, start.weekday};
  }
}

Date NextPeriod(const Date& first, GroupBy by) {
  switch (by) {
    case GroupBy::Week:
      return dateOf(first.year, first.month, first.day + 7);
    case GroupBy::Month:
      return dateOf(first.year, first.month + 1, 1);
    default:
      return dateOf(first.year, first.month, first.day + 1);
  }
}

Tally TallyEntries(const timeentries::TimeEntryCollection& entries, const platform::Time& until,
                   const TallyRules& rules) {
  Tally tally;
  Sums all;
  TagSums tags;
  std::map<Date, PeriodSums> periods;
  for (const TimeEntry& e : entries) {
    Share share;
    share.counted = CountedDuration(e, until);
    share.billed = BilledDuration(share.counted, rules.billing.step);
    share.value = ValueOf(share.billed, RateOf(rules.billing, e.GetTags()->List()));
    ++tally.entries;
    all.add(share);
    addToTags(tags, e, share);
    if (rules.by == GroupBy::Tag) continue;
    PeriodSums& p = periods[PeriodOf(e.GetStart().civil(), rules.by, rules.firstWeekday)];
    p.sums.add(share);
    addToTags(p.tags, e, share);
  }
  tally.total = all.total;
  tally.billed = all.billed;
  tally.value = all.value;
  tally.tags = sorted(tags);
  for (const auto& [first, p] : periods) {
    tally.periods.push_back({first, p.sums.total, p.sums.billed, p.sums.value, sorted(p.tags)});
  }
  return tally;
}

}  // namespace kavo::tools::report
