/*
 * Joins the objects made by AppendEntryJson into an array, putting the separator before each one.
 * Without entries the result is still a valid, empty array.
 */
#include "tools/common/entry_json.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {

std::string JsonExport(const std::vector<StoredEntry>& entries, const LossNotice& notice) {
  std::string text = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    bool replaced = false;
    text += i == 0 ? "\n" : ",\n";
    AppendEntryJson(text, *entries[i].entry, entries[i].category, &replaced);
    if (replaced && notice) notice(*entries[i].entry);
  }
  return text + "\n]\n";
}

}  // namespace kavo::tools
