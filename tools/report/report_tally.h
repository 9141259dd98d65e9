#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "platform/time.h"
#include "tools/common/selected_entries.h"
#include "tools/report/report_billing.h"
#include "tools/report/report_options.h"

namespace kavo::tools::report {

// The time that went to one tag; no tag at all for the entries without
// tags ("(no tag)" in text).
struct TagTotal {
  std::optional<std::string> tag;
  platform::Duration total;
  platform::Duration billed;  // the entries' billed durations (BilledDuration)
  BillValue value = 0;        // billed time × each entry's rate, unrounded
};

// A calendar date, as the start of an entry reads in the zone it carries.
struct Date {
  int64_t year = 1;
  int month = 1;
  int day = 1;
  int weekday = 0;  // 0 = Sunday

  auto operator<=>(const Date&) const = default;
};

// The time of one day, week (from its first weekday) or month.
struct PeriodTotal {
  Date first;  // the day itself, the week's first day, the month's 1st
  platform::Duration total;
  platform::Duration billed;
  BillValue value = 0;
  std::vector<TagTotal> tags;  // most time first, as in Tally::tags
};

// The sums over the selected entries. Each entry counts end minus start,
// a running one `until` minus start (what kavo list adds to its day totals).
// An entry belongs to the day, week and month of its start, again as in
// kavo list, so an entry across midnight counts whole for the day it
// began on; with `split` it is cut at local midnights instead and each
// piece counts for its own day, so the periods still add up to the total
// (an entry's billed time beyond its own counts with its last piece).
// Sums stop at the limits of a Duration rather than wrap.
struct Tally {
  size_t entries = 0;
  platform::Duration total;  // every entry counted once
  platform::Duration billed;
  BillValue value = 0;
  // Every tag, an entry with several tags counting in each; most time
  // first, equal times by tag name, "(no tag)" as a tag of its own.
  std::vector<TagTotal> tags;
  // Periods with at least one entry, oldest first; empty for GroupBy::Tag.
  std::vector<PeriodTotal> periods;
};

// How entries are put together: the periods, the first day of a week
// (0 = Sunday, 1 = Monday, ...), whether entries are cut at midnight, and
// how time is billed.
struct TallyRules {
  GroupBy by = GroupBy::Tag;
  int firstWeekday = 0;
  bool split = false;
  BillingOptions billing;
};

// Running entries are measured up to `until`.
Tally TallyEntries(const std::vector<StoredEntry>& entries, const platform::Time& until,
                   const TallyRules& rules);

// The period of `by` that a start read as `start` belongs to: its day, the
// first day of its week, the 1st of its month (the day itself for Tag).
Date PeriodOf(const platform::CivilTime& start, GroupBy by, int firstWeekday);

// The first day of the period after the one that begins on `first`.
Date NextPeriod(const Date& first, GroupBy by);

// What an entry counts: end minus start, a running one `until` minus start.
platform::Duration CountedDuration(const timeentries::TimeEntry& e, const platform::Time& until);

}  // namespace kavo::tools::report
