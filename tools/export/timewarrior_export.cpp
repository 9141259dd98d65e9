/*
 * Writes entries as Timewarrior JSON and counts what its one-at-a-time tracking cannot hold. Both
 * functions expect the list newest first and walk it backwards; neither sorts, so another order
 * gives wrong ids and counts.
 */
#include <optional>

#include "tools/common/compact_time.h"
#include "tools/common/json_text.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {

std::string TimewarriorExport(const std::vector<StoredEntry>& entries, const LossNotice& notice) {
  std::string text = "[";
  // Newest first in, oldest first out.
  const size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    const timeentries::TimeEntry& e = *entries[n - 1 - i].entry;
    nlohmann::ordered_json j;
    // Of three entries the oldest is written first with id 3, the newest last with id 1.
    j["id"] = n - i;
    j["start"] = FormatCompactUtc(e.GetStart());
    if (!e.IsRunning()) j["end"] = FormatCompactUtc(e.GetEnd());
    if (e.GetTags()->Length() > 0) j["tags"] = e.GetTags()->List();
    bool replaced = false;
    text += i == 0 ? "\n" : ",\n";
    text += JsonText(j, &replaced);
    if (replaced && notice) notice(e);
  }
  return text + "\n]\n";
}

TimewarriorConflicts CountTimewarriorConflicts(const std::vector<StoredEntry>& entries,
                                               const platform::Time& now) {
  TimewarriorConflicts c;
  size_t running = 0;
  std::optional<platform::Time> latestEnd;
  // Newest first in: walked oldest first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const timeentries::TimeEntry& e = *it->entry;
    const platform::Time& end = e.IsRunning() ? now : e.GetEnd();
    if (e.IsRunning()) ++running;
    if (latestEnd && e.GetStart().before(*latestEnd)) ++c.overlaps;
    // Keeps the furthest end, not the previous one: after 9:00-12:00 and 10:00-11:00, an entry
    // starting at 11:30 still overlaps.
    if (!latestEnd || latestEnd->before(end)) latestEnd = end;
  }
  c.extraRunning = running > 1 ? running - 1 : 0;
  return c;
}

}  // namespace kavo::tools
