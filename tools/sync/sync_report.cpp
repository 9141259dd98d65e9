/*
 * Builds the text that a sync prints at its end: the line of counts and one line for each
 * conflict. Both functions return the line without a line break, which the caller adds.
 */
#include "tools/sync/sync_report.h"

#include "platform/pattern.h"

namespace kavo::tools::sync {
namespace {

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Each tag brings its own leading blank, so tags a and b give "[ a b ]", and a change without an
// entry part gives "[ ]".
std::string tagsText(const Change& c) {
  std::string out = "[";
  if (const EntryPart* part = c.part()) {
    for (const std::string& tag : part->entry.GetTags()->List()) out += " " + tag;
  }
  return out + " ]";
}

}  // namespace

std::string SummaryLine(size_t sent, size_t received, size_t machines) {
  return "Sent " + plural(sent, "change", "changes") + ", received " + std::to_string(received) +
         " from " + plural(machines, "machine", "machines") + ".";
}

std::string ConflictLine(const Conflict& c, const std::map<std::string, std::string>& names) {
  // A machine that `names` does not know is shown by its id.
  auto name = names.find(c.held->device);
  const std::string from = name == names.end() ? c.held->device : name->second;
  const EntryPart* held = c.held->part();
  const std::string start =
      held ? platform::FormatTime(held->entry.GetStart(), "YYYY-MM-DD hh:mm") : c.held->uuid;
  return "Conflict: " + start + " " + tagsText(*c.held) + " from " + from +
         " starts in the same second as " + tagsText(*c.placed) +
         "; change one with kavo mod and sync again";
}

}  // namespace kavo::tools::sync
