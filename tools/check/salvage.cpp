/*
 * Merges the entries of all files in a report, both those reached through the tree and those found
 * on loose pages, into one JSON array. Entries without a uuid get a new one, which is reported in
 * the notes.
 */
#include "tools/check/salvage.h"

#include <algorithm>
#include <vector>

#include "platform/uuid.h"
#include "timeentries/model.h"
#include "tools/common/entry_json.h"
#include "tools/common/terminal_text.h"

namespace kavo::tools::check {

platform::Result<nlohmann::ordered_json> SalvageJson(const CheckReport& report,
                                                     std::ostream& notes) {
  std::vector<const ReadEntry*> all;
  for (const FileReport& f : report.files) {
    for (const ReadEntry& e : f.entries) all.push_back(&e);
    for (const ReadEntry& e : f.unreached) all.push_back(&e);
  }
  // Latest start first, then the lower category; the stable sort leaves remaining ties in the
  // order they were collected.
  std::stable_sort(all.begin(), all.end(), [](const ReadEntry* a, const ReadEntry* b) {
    if (a->entry.GetStart() != b->entry.GetStart())
      return a->entry.GetStart() > b->entry.GetStart();
    return a->category < b->category;
  });
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ReadEntry* e : all) {
    // Works on a copy, so the new uuid appears in the output and the report stays as it was.
    timeentries::TimeEntry entry = e->entry;
    if (entry.GetUUID().empty()) {
      auto uuid = platform::NewUUID();
      // Failing to make a uuid gives up the whole array.
      if (!uuid.ok()) return {nullptr, uuid.err};
      entry = timeentries::TimeEntry(uuid.value, entry.GetStart(), entry.GetEnd(), entry.GetTags());
      notes << timeentries::TypeToString(e->category) << " " << QuoteForTerminal(e->bucket)
            << " had no uuid and is given " << uuid.value << "\n";
    }
    out.push_back(EntryToJson(entry, e->category));
  }
  return {std::move(out), platform::Error()};
}

}  // namespace kavo::tools::check
