#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers.h"
#include "cmd/startup.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {

int cmdPrintStatus(App& app, const std::vector<std::string>& /*args*/) {
  loadActiveTimeEntries(app);
  const timeentries::TimeEntryCollection& running = *app.timeEntries;
  const platform::Time now = currentTime(app);
  app.ctx.out << "Current Time: " << platform::FormatTime(now, "Mon _D hh:mm:ss") << "\n";
  if (running.Length() == 0) {
    app.ctx.out << "No timer running\n";
    return 0;
  }
  app.ctx.out << "Active Timers (" << running.Length() << ")\n";

  // One form for every line, so the columns line up. Only the day number
  // is compared: a timer started on the same day of an earlier month still
  // gets the short form.
  const int today = now.day();
  bool shortForm = true;
  for (const timeentries::TimeEntry& e : running) {
    if (e.GetStart().day() != today) shortForm = false;
  }
  int n = 0;
  for (const timeentries::TimeEntry& e : running) {
    app.ctx.out << "  @" << n++ << " "
                << (shortForm ? TimerDetailToString(app, e) : TimerDetailToLongString(app, e))
                << "\n";
  }
  return 0;
}

int cmdListTags(App& app, const std::vector<std::string>& /*args*/) {
  // A process that has loaded the entries already names the tags of what
  // it loaded, the state its other reads came from; else they are taken
  // straight from a walk of the files.
  const timeentries::TimeEntryCollection* loaded =
      app.gdb->LoadedCollection(timeentries::TypeNoArchive);
  if (loaded == nullptr) {
    for (const std::string& tag : app.gdb->DistinctTags(timeentries::TypeNoArchive)) {
      app.ctx.out << tag << "\n";
    }
    return 0;
  }
  // Many entries share a few tags: those are found by hash, and only they
  // are sorted. The views point into the loaded entries, which stay.
  std::unordered_set<std::string_view> seen;
  for (const timeentries::TimeEntry& e : *loaded) {
    for (const std::string& tag : e.GetTags()->List()) seen.insert(tag);
  }
  // std::string_view orders by unsigned bytes, which is the order wanted.
  std::vector<std::string_view> tags(seen.begin(), seen.end());
  std::sort(tags.begin(), tags.end());
  for (std::string_view tag : tags) app.ctx.out << tag << "\n";
  return 0;
}

int cmdDoFuzzyParse(App& app, const std::vector<std::string>& args) {
  if (args.empty()) return 1;
  platform::Result<platform::Time> t = parseFuzzyTime(app, args.front());
  if (!t.ok()) {
    app.ctx.out << t.err.message() << "\n";
    return 1;
  }
  app.ctx.out << platform::FormatTimestamp(t.value) << "\n";
  return 0;
}

}  // namespace kavo::cmd
