#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers.h"
#include "cmd/startup.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {

namespace {

using platform::Time;
using timeentries::TimeEntry;

// Sets the end and moves the entry from "current" to "recent".
int stopEntry(App& app, TimeEntry& entry, const Time& stopTime) {
  entry.SetEnd(stopTime);
  if (platform::Error err = app.gdb->UpdateTimeEntry(entry); !err.ok()) {
    app.ctx.out << err.message() << "\n";
    return 1;
  }
  app.ctx.out << "Stopped: " << InferTimerDetailString(app, entry) << "\n";
  return 0;
}

// Finds the entry that the reference text after the "@" names in the
// global numbering. On failure prints `parseLead` and the conversion error,
// or the lookup's own message, and returns nullopt.
std::optional<FoundTimer> findReferencedTimer(App& app, std::string_view number,
                                              std::string_view parseLead) {
  platform::Result<int64_t> id = parseTimerId(number);
  if (!id.ok()) {
    app.ctx.out << parseLead << " " << id.err.message() << "\n";
    return std::nullopt;
  }
  platform::Result<FoundTimer> found = findTimerById(app, id.value);
  if (!found.ok()) {
    app.ctx.out << found.err.message() << "\n";
    return std::nullopt;
  }
  return found.value;
}

// Reads the time typed after "start:" or "end:" into `bound`. When it is
// no time, prints "Unable to parse <which> time: <text>" and returns false.
bool readBound(App& app, const std::string& text, const char* which, std::optional<Time>& bound) {
  platform::Result<Time> t = parseFuzzyTime(app, text);
  if (!t.ok()) {
    app.ctx.out << "Unable to parse " << which << " time: " << text << "\n";
    return false;
  }
  bound = t.value;
  return true;
}

}  // namespace

int cmdModifyTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // from the first read to the last write
  const PulledTags added = pullTagsFromArgs(args);
  const PulledTags removed = pullRemoveTagsFromArgs(added.rest);

  std::string modId = "@0";
  std::optional<Time> newStart;
  std::optional<Time> newEnd;
  // Times are read here, before the reference: a bad time is reported even
  // when the reference is bad too.
  for (const std::string& arg : removed.rest) {
    if (arg.starts_with("@")) {
      modId = arg;
    } else if (arg.starts_with("start:")) {
      if (!readBound(app, arg.substr(6), "start", newStart)) return 1;
    } else if (arg.starts_with("end:")) {
      if (!readBound(app, arg.substr(4), "end", newEnd)) return 1;
    }
  }

  std::optional<FoundTimer> found =
      findReferencedTimer(app, std::string_view(modId).substr(1), "error parsing timer id:");
  if (!found) return 1;
  TimeEntry& entry = *found->entry;

  // In memory only until the save below; the refusals that follow leave
  // the stored entry as it was.
  for (const std::string& tag : added.tags) entry.AddTag(tag);
  for (const std::string& tag : removed.tags) entry.RemoveTag(tag);
  if (newStart) {
    app.ctx.out << "Not supported\n";
    return 1;
  }
  if (newEnd && entry.IsRunning()) {
    app.ctx.out << "Timer has not been stopped. Cowardly refusing to modify stop time.\n";
    return 1;
  }
  if (newEnd) entry.SetEnd(*newEnd);

  // An archived entry is corrected where it lies; saving it by its state
  // would leave a second, changed copy in "recent".
  const platform::Error err = found->category == timeentries::TypeArchive
                                  ? app.gdb->SaveTimeEntryType(timeentries::TypeArchive, entry)
                                  : app.gdb->SaveTimeEntry(entry);
  if (!err.ok()) {
    app.ctx.out << "Error saving modified timer: " << err.message() << "\n";
    return 1;
  }
  app.ctx.out << "Modified Timer:\n"
              << "  " << TimerToString(app, entry) << "\n";
  return 0;
}

int cmdStopTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // from the first read to the last write
  Time stopTime = currentTime(app);
  timeentries::TimeEntryCollection& running =
      app.gdb->LoadTimeEntryCollection(timeentries::TypeCurrent);

  std::string stopId = "@0";
  for (const std::string& arg : args) {
    if (arg.starts_with("@")) {
      stopId = arg;
      continue;
    }
    // A time that does not parse is ignored without a word.
    if (platform::Result<Time> t = parseFuzzyTime(app, arg); t.ok()) stopTime = t.value;
  }

  if (stopId == "@all") {
    int result = 0;
    for (int i = 0; i < running.Length(); ++i) {
      if (stopEntry(app, *running.Get(i), stopTime) != 0) result = 1;
    }
    return result;
  }
  platform::Result<int64_t> id = parseTimerId(std::string_view(stopId).substr(1));
  if (!id.ok()) {
    app.ctx.out << "Error parsing timer id: " << id.err.message() << "\n";
    return 1;
  }
  if (id.value < 0 || id.value >= running.Length()) {
    app.ctx.out << "Error finding timer with id: " << id.value << "\n";
    return 1;
  }
  return stopEntry(app, *running.Get(static_cast<int>(id.value)), stopTime);
}

int cmdDeleteTimer(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // from the first read to the last write
  if (args.empty() || args.front().empty() || args.front().front() != '@') {
    app.ctx.out << "Couldn't determine which timer(s) to delete\n";
    return 1;
  }
  std::optional<FoundTimer> found =
      findReferencedTimer(app, std::string_view(args.front()).substr(1), "Error parsing timer id:");
  if (!found) return 1;
  const timeentries::TimeEntry entry = *found->entry;
  // Removed from the category the number named: another category may hold
  // an entry with the same start, and that one must stay.
  if (platform::Error err = app.gdb->RemoveTimeEntryFromCategory(entry, found->category);
      !err.ok()) {
    app.ctx.out << "Error removing entry " << timeentries::TypeToString(found->category) << "."
                << entry.GetUUID() << "\n";
    return 1;
  }
  app.ctx.out << "Deleted Time Entry: " << TimerToString(app, entry) << "\n";
  return 0;
}

int cmdDoArchive(App& app, const std::vector<std::string>& args) {
  timeentries::KavoDB::Hold hold(*app.gdb);  // from the first read to the last write
  if (args.empty()) {
    app.ctx.out << "Nothing to do\n";
    return 1;
  }
  const PulledTags pulled = pullTagsFromArgs(args);
  platform::Time bef;
  if (!pulled.rest.empty()) {
    // A first argument that is no time is not reported: the tags alone may
    // still select something.
    if (platform::Result<platform::Time> t = parseFuzzyTime(app, pulled.rest.front()); t.ok()) {
      bef = t.value;
    }
  }
  if (bef.isZero() && pulled.tags.empty()) {
    app.ctx.out << "Couldn't figure out what to archive\n";
    return 1;
  }

  const std::vector<std::string>& tags = pulled.tags;
  loadActiveAndRecentTimeEntries(app);
  if (!tags.empty()) {
    narrowTimeEntries(app,
                      filterTimerCollection(*app.timeEntries, [&](const timeentries::TimeEntry& e) {
                        return hasEveryTag(e, tags);
                      }));
  }

  std::ostream& out = app.ctx.out;
  out << "Archive all timers ";
  if (!bef.isZero()) out << "before " << platform::DefaultTimeText(bef) << " ";
  if (!tags.empty()) {
    out << "with tags [";
    for (std::size_t i = 0; i < tags.size(); ++i) out << (i == 0 ? "" : " ") << tags[i];
    out << "]";
  }
  bool failed = false;
  for (const timeentries::TimeEntry& e : *app.timeEntries) {
    // A running entry's zero end lies before any date, so it is attempted
    // (and refused by the database) rather than skipped.
    if (!bef.isZero() && !e.GetEnd().before(bef)) continue;
    out << ".";
    if (platform::Error err = app.gdb->ArchiveTimeEntry(e); !err.ok()) {
      out << "Error archiving entry (" << e.GetUUID() << ")" << err.message();
      failed = true;
    }
  }
  out << "Done\n";
  return failed ? 1 : 0;
}

}  // namespace kavo::cmd
