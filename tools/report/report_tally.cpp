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

// What one entry, or one piece of it, adds to each sum it is part of.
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

using Periods = std::map<Date, PeriodSums>;

void addToPeriod(Periods& periods, const platform::CivilTime& start, const TallyRules& rules,
                 const TimeEntry& e, const Share& share) {
  PeriodSums& p = periods[PeriodOf(start, rules.by, rules.firstWeekday)];
  p.sums.add(share);
  addToTags(p.tags, e, share);
}

// An entry longer than this (a damaged end, most likely) is not cut: one
// row per day of centuries would cost time and memory for nothing.
constexpr Duration kLongestSplit = platform::kHour * (24 * 366 * 10);

// The pieces of [start, end) between local midnights, each counted for the
// day it lies in; the time billed beyond the entry's own goes with the last.
void addSplit(Periods& periods, const TallyRules& rules, const TimeEntry& e,
              const platform::Time& end, const Share& whole, Rate rate) {
  platform::Time from = e.GetStart().local();
  if (!from.before(end) || end.sub(from) > kLongestSplit) {
    addToPeriod(periods, from.civil(), rules, e, whole);
    return;
  }
  while (from.before(end)) {
    const platform::CivilTime day = from.civil();
    platform::Time next = platform::Time::FromCalendar(day.year, day.month, day.day + 1, 0, 0, 0, 0,
                                                       platform::Zone::Local());
    if (end.before(next)) next = end;
    Share piece;
    piece.counted = next.sub(from);
    piece.billed = next == end ? piece.counted + (whole.billed - whole.counted) : piece.counted;
    piece.value = ValueOf(piece.billed, rate);
    addToPeriod(periods, day, rules, e, piece);
    from = next.local();
  }
}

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

Tally TallyEntries(const std::vector<StoredEntry>& entries, const platform::Time& until,
                   const TallyRules& rules) {
  Tally tally;
  Sums all;
  TagSums tags;
  Periods periods;
  for (const StoredEntry& s : entries) {
    const TimeEntry& e = *s.entry;
    const platform::Time& end = e.IsRunning() ? until : e.GetEnd();
    const Rate rate = RateOf(rules.billing, e.GetTags()->List());
    Share share;
    share.counted = end.sub(e.GetStart());
    share.billed = BilledDuration(share.counted, rules.billing.step);
    share.value = ValueOf(share.billed, rate);
    ++tally.entries;
    all.add(share);
    addToTags(tags, e, share);
    if (rules.by == GroupBy::Tag) continue;
    if (rules.split) {
      addSplit(periods, rules, e, end, share, rate);
    } else {
      addToPeriod(periods, e.GetStart().civil(), rules, e, share);
    }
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
