#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers.h"
#include "cmd/list_selection.h"
#include "cmd/startup.h"
#include "platform/duration.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using timeentries::TimeEntry;
using timeentries::TimeEntryCollection;

// The day heading an entry is listed under.
std::string dayText(const TimeEntry& e) {
  static const platform::Pattern kDay("YYYY/MM/DD");
  return kDay.format(e.GetStart());
}

platform::Duration entryDuration(const TimeEntry& e, const Time& now) {
  return (e.IsRunning() ? now : e.GetEnd()).sub(e.GetStart());
}

// Spans of centuries are possible (a start typed in year 1000): sums stop
// at the limits rather than wrap.
platform::Duration saturatingAdd(platform::Duration a, platform::Duration b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a.nanoseconds(), b.nanoseconds(), &sum)) {
    return b.nanoseconds() > 0 ? platform::Duration::Max() : platform::Duration::Min();
  }
  return platform::Duration(sum);
}

std::string numberText(TimerNumbering& numbering, const TimeEntry& e) {
  platform::Result<int64_t> id = numbering.idOf(e);
  if (!id.ok()) return "@!";
  std::string text(1, '@');
  text += std::to_string(id.value);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');  // right-aligned in three columns
  return text;
}

std::string report(App& app, const TimeEntryCollection& kept, bool showIds, const Time& now) {
  std::vector<std::string> days;
  days.reserve(static_cast<size_t>(kept.Length()));
  std::map<std::string, platform::Duration> totals;
  for (const TimeEntry& e : kept) {
    days.push_back(dayText(e));
    platform::Duration& total = totals[days.back()];
    total = saturatingAdd(total, entryDuration(e, now));
  }

  const platform::Duration step = GetRoundToDuration(app);
  const platform::Duration today = timeentries::TodayThreshold(now);
  TimerNumbering numbering(app);
  std::string text;
  const std::string* previousDay = nullptr;
  size_t i = 0;
  for (const TimeEntry& e : kept) {
    const std::string& day = days[i++];
    if (previousDay == nullptr || day != *previousDay) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " ( %.2f )\n", DurationToDecimal(totals[day].round(step)));
      text += day + buf;
      previousDay = &day;
    }
    text += "  ";
    if (showIds) text += numberText(numbering, e);
    text += ' ';
    text += TimerToString(e, now, today);
    text += '\n';
  }
  return text + "\n";
}

std::string periodText(const App& app, const Time& beg, const Time& end) {
  const std::string begPattern = friendlyFormatForTime(app, beg);
  const std::string endPattern = friendlyFormatForTime(app, end);
  const std::string& pattern = begPattern.size() > endPattern.size() ? begPattern : endPattern;
  return platform::FormatTime(beg, pattern) + " - " + platform::FormatTime(end, pattern);
}

// The entries of `sel` that a ListJudge at `now` keeps, in their listing
// order. They are judged while the files are walked, so that only they are
// made entries, and a period with a lower bound reads only the entries
// stored where a start after it can be; unless the numbers are shown (they
// count every entry, so all are loaded anyway) or this process has loaded
// them all already (what it lists then comes from the same state as its
// other reads).
TimeEntryCollection selectedEntries(App& app, const ListSelection& sel, const Time& now) {
  const ListJudge judge(sel, now);
  timeentries::KavoDB& db = *app.gdb;
  if (!sel.showIds && db.LoadedCollection(sel.loadType) == nullptr) {
    return db.SelectTimeEntries(sel.loadType, startBound(sel),
                                [&](const timeentries::EntryView& e) { return judge(e); });
  }
  return filterTimerCollection(db.LoadTimeEntryCollection(sel.loadType),
                               [&](const TimeEntry& e) { return judge(e); });
}

}  // namespace

int cmdPrintList(App& app, const std::vector<std::string>& args) {
  ListSelection sel = pullListSelection(app, args);
  const Time now = currentTime(app);
  if (sel.end.isZero()) sel.end = now;

  narrowTimeEntries(app, selectedEntries(app, sel, now));
  if (app.timeEntries->Length() > 0) {
    app.ctx.out << report(app, *app.timeEntries, sel.showIds, now);
  } else if (sel.useDefaultFilter) {
    app.ctx.out << "No timers found for today\n";
  } else {
    app.ctx.out << "No timers found in period " << periodText(app, sel.beg, sel.end) << "\n";
  }
  return 0;
}

// Details of one timer are not offered yet; no database is read.
int cmdPrintDetail(App& app, const std::vector<std::string>& /*args*/) {
  app.ctx.out << "Not implemented yet.\n";
  return 1;
}

}  // namespace kavo::cmd
