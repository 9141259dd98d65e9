#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmd/app.h"
#include "platform/error.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {

// Timer references (@N) name a stored entry by its place in the global
// numbering: over the categories of app.gdb->AllTypes in order (running,
// finished, archived), each newest start first as LoadTimeEntryCollection
// gives it, counted from 0. Numbers are worked out afresh per invocation
// from the collections as first loaded in the process.

// What findTimerById found: the collection's own element (changes made
// through it are seen by later reads of that collection in this process)
// and the category it was found in.
struct FoundTimer {
  timeentries::TimeEntry* entry = nullptr;
  int category = 7;  // TypeAll when nothing was found
};

// The entry numbered `tmrId`. A category's collection is loaded only when
// the number lies beyond the earlier categories, so looking up a running
// entry never opens the archive. For a number naming no entry (negative,
// or not below the count of stored entries): entry null, category 7 and
// the error "Unable to find timer with id: " + tmrId in decimal.
// REQUIRES: initialize(app) succeeded.
[[nodiscard]] platform::Result<FoundTimer> findTimerById(App& app, int64_t tmrId);

// The number of the first entry in the numbering with tmr's UUID, or -1
// and the error "Unable to find timer". Loads the categories in order only
// until one holds that UUID.
// REQUIRES: initialize(app) succeeded.
[[nodiscard]] platform::Result<int64_t> findIdOfTimer(App& app, const timeentries::TimeEntry& tmr);

// findIdOfTimer for many entries: each category's collection is indexed by
// UUID once, when a lookup first reaches it, so numbering every line of a
// listing costs one pass over the collections rather than one per line.
// Running and finished entries already loaded together (TypeNoArchive),
// while neither category was loaded on its own, are indexed from that
// collection instead of being loaded again. Every lookup gives what
// findIdOfTimer gives, and no category is loaded that findIdOfTimer would
// not have loaded for the same entries. "app" must outlive the numbering.
// REQUIRES: initialize(app) succeeded.
class TimerNumbering {
 public:
  explicit TimerNumbering(App& app) : app_(app) {}

  [[nodiscard]] platform::Result<int64_t> idOf(const timeentries::TimeEntry& tmr);

 private:
  // Gives the entries of `c` the numbers that follow those indexed so far.
  void index(const timeentries::TimeEntryCollection& c);

  App& app_;
  size_t indexed_ = 0;  // categories of AllTypes indexed so far, in order
  int64_t before_ = 0;  // entries in those categories
  std::unordered_map<std::string, int64_t> first_;  // UUID -> first number
};

// Reads the number of a timer reference, the text after the "@": an
// optional sign and decimal digits, nothing else. Errors name the text and
// the reason:
//   parsing "<text>": not a decimal integer
//   parsing "<text>": out of range            beyond the int64 range
[[nodiscard]] platform::Result<int64_t> parseTimerId(std::string_view text);

// Arguments split into tag arguments and the rest, both in argument order.
struct PulledTags {
  std::vector<std::string> tags;
  std::vector<std::string> rest;
};

// Every argument starting with "+" gives a tag (the argument without its
// first character, unchanged: possibly empty or starting with another
// sign); every other argument, the empty one included, goes to `rest`.
// Duplicates stay.
PulledTags pullTagsFromArgs(const std::vector<std::string>& args);

// The same with "-": the tags to remove.
PulledTags pullRemoveTagsFromArgs(const std::vector<std::string>& args);

// True when `e` carries every one of `tags` (HasTag of each); true for none.
// For a TimeEntry and for an entry as a walk meets it (EntryView) alike.
template <typename Entry>
bool hasEveryTag(const Entry& e, const std::vector<std::string>& tags) {
  for (const std::string& tag : tags) {
    if (!e.HasTag(tag)) return false;
  }
  return true;
}

// A new collection holding copies (sharing their tag collections) of the
// elements of `c` for which `fn` is true, in order. `c` is not changed.
timeentries::TimeEntryCollection filterTimerCollection(
    const timeentries::TimeEntryCollection& c,
    const std::function<bool(const timeentries::TimeEntry&)>& fn);

}  // namespace kavo::cmd
