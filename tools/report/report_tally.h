#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/duration.h"
#include "platform/time.h"
#include "tools/common/selected_entries.h"
#include "tools/report/report_options.h"

namespace kavo::tools::report {

// The time that went to one tag; no tag at all for the entries without
// tags ("(no tag)" in text).
struct TagTotal {
  std::optional<std::string> tag;
  platform::Duration total;
};

// A calendar date, as the start of an entry reads in the zone it carries.
struct Date {
  int64_t year = 1;
  int month = 1;
  int day = 1;
  int weekday = 0;  // 0 = Sunday

  auto operator<=>(const Date&) const = default;
};

// The time of one day, week (from Sunday, as :week counts) or month.
struct PeriodTotal {
  Date first;  // the day itself, the week's Sunday, the month's 1st
  platform::Duration total;
  std::vector<TagTotal> tags;  // most time first, as in Tally::tags
};

// The sums over the selected entries. Each entry counts end minus start,
// a running one `until` minus start (what kavo list adds to its day totals).
// An entry belongs to the day, week and month of its start, again as in
// kavo list, so an entry across midnight counts whole for the day it
// began on; with `split` it is cut at local midnights instead and each
// piece counts for its own day, so the periods still add up to the total.
// Sums stop at the limits of a Duration rather than wrap.
struct Tally {
  size_t entries = 0;
  platform::Duration total;  // every entry counted once
  // Every tag, an entry with several tags counting in each; most time
  // first, equal times by tag name, "(no tag)" as a tag of its own.
  std::vector<TagTotal> tags;
  // Periods with at least one entry, oldest first; empty for GroupBy::Tag.
  std::vector<PeriodTotal> periods;
};

// Running entries are measured up to `until`.
Tally TallyEntries(const std::vector<StoredEntry>& entries, const platform::Time& until, GroupBy by,
                   bool split = false);

}  // namespace kavo::tools::report
