#include <cstddef>
#include <cstdint>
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

// Placeholder until this operation is built.
int cmdModifyTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

// Placeholder until this operation is built.
int cmdStopTimer(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

int cmdDeleteTimer(App& app, const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty() || args.front().front() != '@') {
    app.ctx.out << "Couldn't determine which timer(s) to delete\n";
    return 1;
  }
  platform::Result<int64_t> id = parseTimerId(std::string_view(args.front()).substr(1));
  if (!id.ok()) {
    app.ctx.out << "Error parsing timer id: " << id.err.message() << "\n";
    return 1;
  }
  platform::Result<FoundTimer> found = findTimerById(app, id.value);
  if (!found.ok()) {
    app.ctx.out << found.err.message() << "\n";
    return 1;
  }
  const timeentries::TimeEntry entry = *found.value.entry;
  // Removed from the category the number named: another category may hold
  // an entry with the same start, and that one must stay.
  if (platform::Error err = app.gdb->RemoveTimeEntryFromCategory(entry, found.value.category);
      !err.ok()) {
    app.ctx.out << "Error removing entry " << timeentries::TypeToString(found.value.category) << "."
                << entry.GetUUID() << "\n";
    return 1;
  }
  app.ctx.out << "Deleted Time Entry: " << TimerToString(app, entry) << "\n";
  return 0;
}

int cmdDoArchive(App& app, const std::vector<std::string>& args) {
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
    narrowTimeEntries(app, filterTimerCollection(*app.timeEntries,
                                                 [&](const timeentries::TimeEntry& e) {
                                                   for (const std::string& tag : tags) {
                                                     if (!e.HasTag(tag)) return false;
                                                   }
                                                   return true;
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
