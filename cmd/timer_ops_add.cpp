#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers.h"
#include "cmd/startup.h"
#include "platform/time.h"
#include "timeentries/model.h"
#include "timeentries/tag_collection.h"
#include "timeentries/timeentry.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using timeentries::TagCollection;
using timeentries::TimeEntry;

// A new tag collection holding `tags` in order, duplicates kept.
std::shared_ptr<TagCollection> collectTags(const std::vector<std::string>& tags) {
  auto collection = std::make_shared<TagCollection>();
  for (const std::string& tag : tags) collection->Push(tag);
  return collection;
}

// Creates the entry and stores it, printing the failure if there is one.
// Returns the stored entry, or nullopt after printing.
std::optional<TimeEntry> createAndSave(App& app, const Time& start, const Time& end,
                                       const std::vector<std::string>& tags) {
  platform::Result<TimeEntry> created = timeentries::CreateTimeEntry(start, end, collectTags(tags));
  if (!created.ok()) {
    app.ctx.out << created.err.message() << "\n";
    return std::nullopt;
  }
  if (platform::Error err = app.gdb->SaveNewTimeEntry(created.value); !err.ok()) {
    app.ctx.out << err.message() << "\n";
    return std::nullopt;
  }
  return created.value;
}

// The start that start reads from its arguments: the first non-tag one
// (later ones are ignored), or `now` when there is none. One that is not a
// time gives the zero point in time, which CreateTimeEntry refuses.
Time pullStartFromArgs(App& app, const PulledTags& pulled, const Time& now) {
  if (pulled.rest.empty()) return now;
  return parseFuzzyTime(app, pulled.rest.front()).value;
}

int startTimer(App& app, const Time& start, const std::vector<std::string>& tags) {
  std::optional<TimeEntry> entry = createAndSave(app, start, Time::Zero(), tags);
  if (!entry) return 1;
  app.ctx.out << "Started: " << TimerToString(app, *entry) << "\n";
  return 0;
}

}  // namespace

int cmdStartTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);
  const Time now = currentTime(app);
  const PulledTags pulled = pullTagsFromArgs(args);
  return startTimer(app, pullStartFromArgs(app, pulled, now), pulled.tags);
}

int cmdAddTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);
  const PulledTags pulled = pullTagsFromArgs(args);
  Time beg;
  Time end;
  for (const std::string& arg : pulled.rest) {
    if (arg.find('-') == std::string::npos) continue;
    const std::optional<TimeRange> range = readTimeRange(app, arg);
    if (!range || (range->first.isZero() && range->second.isZero())) continue;
    beg = range->first;
    end = range->second;
  }
  if (end.isZero()) end = currentTime(app);

  std::optional<TimeEntry> entry = createAndSave(app, beg, end, pulled.tags);
  if (!entry) return 1;
  app.ctx.out << "Added Time Entry: " << TimerToString(app, *entry) << "\n";
  return 0;
}

int cmdContinueTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // the tags read are those of the latest entry
  platform::Result<TimeEntry> latest = getMostRecentTimeEntry(app);
  if (!latest.ok()) {
    app.ctx.out << latest.err.message() << "\n";
    return 1;
  }
  // The caller's arguments first, then the previous entry's tags.
  std::vector<std::string> extended = args;
  for (const std::string& tag : latest.value.GetTags()->List()) extended.push_back("+" + tag);
  return cmdStartTimer(app, extended);
}

int cmdSwitchTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // from the check to the start
  std::string reference = "@all";
  std::vector<std::string> rest = args;
  for (size_t i = args.size(); i-- > 0;) {
    if (!args[i].empty() && args[i][0] == '@') {
      reference = args[i];
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  const PulledTags pulled = pullTagsFromArgs(rest);
  const Time start = pullStartFromArgs(app, pulled, currentTime(app));
  // A start that some entry has already is refused before anything is
  // stopped, so that a refused switch leaves the timers as they were.
  if (!start.isZero()) {
    if (platform::Error err = app.gdb->CheckNewStart(start); !err.ok()) {
      app.ctx.out << err.message() << "\n";
      return 1;
    }
  }
  // The stop always happens now: the switch's time argument belongs to the
  // new entry.
  if (cmdStopTimer(app, {reference}) != 0) return 1;
  return startTimer(app, start, pulled.tags);
}

}  // namespace kavo::cmd
