/*
 * Walks the entries backwards to print them oldest first, building one JSON object each and
 * leaving out the keys that do not apply.
 */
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
    // With three entries the ids run 3, 2, 1, so the last one printed, the newest, has id 1.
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

}  // namespace kavo::tools
