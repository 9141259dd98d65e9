#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmd/app.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "timeentries/entry_bucket.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"

namespace kavo::cmd {

// What the arguments of list select: a period, a category, required tags.
struct ListSelection {
  platform::Time beg;  // exclusive lower bound of the period
  platform::Time end;  // exclusive upper bound; zero until the arguments say otherwise
  int loadType = timeentries::TypeNoArchive;
  bool useDefaultFilter = true;  // running or ended today: no period word was given
  bool showIds = false;
  std::vector<std::string> tags;
};

// Reads list's words: +tag, :day, :week, :month, :year, :ids, a range
// argument (two typed times joined by "-"), and an argument starting with
// "arch" for the archive. Unknown words and unreadable ranges are ignored,
// as list ignores them. Times are read with `formats` at `now` (see
// parseFuzzyTime); the periods count from `now`'s local date.
ListSelection pullListSelection(std::span<const platform::Pattern> formats,
                                const platform::Time& now, const std::vector<std::string>& args);

// The same with the App's formats and current time.
ListSelection pullListSelection(const App& app, const std::vector<std::string>& args);

// The instant every entry that `sel` lists starts after, when it has one:
// sel.beg under the period test (no default filter), unless that is the
// zero point in time (no first piece, or none given).
std::optional<platform::Time> startBound(const ListSelection& sel);

// Whether `e` is listed under `sel` at `now`, with `today`,
// timeentries::TodayThreshold(now), worked out once by the caller for many
// entries. REQUIRES: sel.end is set (list sets a zero end to now before
// filtering).
bool isSelected(const ListSelection& sel, const platform::Time& now, platform::Duration today,
                const timeentries::TimeEntry& e);
// The same for an entry as a walk meets it: what the TimeEntry it reads as
// gives.
bool isSelected(const ListSelection& sel, const platform::Time& now, platform::Duration today,
                const timeentries::EntryView& e);

}  // namespace kavo::cmd
