/*
 * Translates between timer numbers and stored entries, splits signed tag arguments and copies the
 * entries a predicate accepts. Both directions walk the categories of AllTypes with a running
 * count of the entries passed, which keeps their numbers in agreement. A lookup by number needs
 * just the collection lengths, while one by entry fills a UUID map kept in the TimerNumbering, so
 * later lookups on the same object resume where the last one stopped.
 */
#include "cmd/timer_refs.h"

#include <charconv>
#include <system_error>

#include "timeentries/model.h"

namespace kavo::cmd {
namespace {

using timeentries::TimeEntry;
using timeentries::TimeEntryCollection;

PulledTags pullWithLead(const std::vector<std::string>& args, char lead) {
  PulledTags out;
  for (const std::string& arg : args) {
    // The empty test has to come first: front() on an empty string is undefined.
    if (!arg.empty() && arg.front() == lead) {
      out.tags.push_back(arg.substr(1));
    } else {
      out.rest.push_back(arg);
    }
  }
  return out;
}

}  // namespace

platform::Result<FoundTimer> findTimerById(App& app, int64_t tmrId) {
  int64_t before = 0;
  if (tmrId >= 0) {
    for (int category : app.gdb->AllTypes) {
      TimeEntryCollection& c = app.gdb->LoadTimeEntryCollection(category);
      // With 2 running and 5 finished entries, number 4 fails 4 < 2, before becomes 2, and 4 < 7
      // then picks position 2 of the finished ones.
      if (tmrId < before + c.Length()) {
        return {FoundTimer{c.Get(static_cast<int>(tmrId - before)), category}, platform::Error()};
      }
      before += c.Length();
    }
  }
  return {FoundTimer{nullptr, timeentries::TypeAll},
          platform::Error::NotFound("Unable to find timer with id: " + std::to_string(tmrId))};
}

platform::Result<int64_t> findIdOfTimer(App& app, const TimeEntry& tmr) {
  return TimerNumbering(app).idOf(tmr);
}

void TimerNumbering::index(const TimeEntryCollection& c) {
  // Earlier categories and earlier positions are indexed first, so the
  // first element with a UUID keeps its number, as Index finds it.
  for (int pos = 0; pos < c.Length(); ++pos) {
    first_.try_emplace(c.Get(pos)->GetUUID(), before_ + pos);
  }
  before_ += c.Length();
}

platform::Result<int64_t> TimerNumbering::idOf(const TimeEntry& tmr) {
  timeentries::KavoDB& db = *app_.gdb;
  const std::vector<int>& types = db.AllTypes;
  if (indexed_ == 0 && !db.LoadedCollection(timeentries::TypeCurrent) &&
      !db.LoadedCollection(timeentries::TypeRecent)) {
    // Running then finished entries, loaded together already (as a listing
    // does), are the first two categories of the numbering in its order:
    // they are numbered as loaded instead of being loaded again.
    if (const TimeEntryCollection* both = db.LoadedCollection(timeentries::TypeNoArchive)) {
      index(*both);
      // Makes the loop below go on with the third category, so the first two are not counted
      // twice.
      indexed_ = 2;
    }
  }
  for (;;) {
    // Searching before loading means an entry already indexed costs no further load; each miss
    // adds one category until none are left.
    if (auto it = first_.find(tmr.GetUUID()); it != first_.end()) {
      return {it->second, platform::Error()};
    }
    if (indexed_ == types.size()) return {-1, platform::Error::NotFound("Unable to find timer")};
    index(db.LoadTimeEntryCollection(types[indexed_++]));
  }
}

platform::Result<int64_t> parseTimerId(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a "-" but not a "+"; the handlers accept both.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // Without this "+-5" would be read as -5; the emptied view ends in the "not a decimal integer"
    // error instead.
    if (!digits.empty() && digits.front() == '-') digits = {};
  }
  int64_t value = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  const std::string quoted = "parsing \"" + std::string(text) + "\": ";
  // On overflow from_chars still moves ptr past all the digits, so ptr == last means the whole
  // text was a number. Twenty nines are out of range; the same digits followed by "x" are not a
  // decimal integer.
  if (ec == std::errc::result_out_of_range && ptr == last) {
    return platform::Fail<int64_t>(quoted + "out of range");
  }
  if (ec != std::errc() || ptr != last || digits.empty()) {
    return platform::Fail<int64_t>(quoted + "not a decimal integer");
  }
  return {value, platform::Error()};
}

PulledTags pullTagsFromArgs(const std::vector<std::string>& args) {
  return pullWithLead(args, '+');
}

PulledTags pullRemoveTagsFromArgs(const std::vector<std::string>& args) {
  return pullWithLead(args, '-');
}

TimeEntryCollection filterTimerCollection(const TimeEntryCollection& c,
                                          const std::function<bool(const TimeEntry&)>& fn) {
  TimeEntryCollection out;
  for (const TimeEntry& entry : c) {
    if (fn(entry)) out.Push(entry);
  }
  return out;
}

}  // namespace kavo::cmd
