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

// Whether entries are listed under `sel` at `now`, for the many entries of
// one listing: what depends on `now` alone is worked out once, as it is
// made. REQUIRES: sel.end is set (list sets a zero end to now before
// filtering); sel outlives the judge.
class ListJudge {
 public:
  ListJudge(const ListSelection& sel, const platform::Time& now);

  bool operator()(const timeentries::TimeEntry& e) const;
  // The same for an entry as a walk meets it: what the TimeEntry it reads
  // as gives.
  bool operator()(const timeentries::EntryView& e) const;

 private:
  template <typename Entry>
  bool selects(const Entry& e) const;

  const ListSelection& sel_;
  // An entry that ends after it "ends today" (TimeEntry::EndsToday):
  // now less TodayThreshold(now).
  platform::Time endsTodayAfter_;
};

}  // namespace kavo::cmd
