#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"
#include "timeentries/model_import.h"
#include "timeentries/tag_collection.h"

namespace kavo::tools {

// The longest tag accepted from a file: kavo's own limit.
using timeentries::kMaxTagBytes;

// One record read from a file, before it is checked.
struct RawEntry {
  std::optional<std::string> uuid;  // none: a fresh one is made
  platform::Time start;
  platform::Time end;  // zero: running
  std::vector<std::string> tags;
  int category = 0;  // 0: from the end (running: current, else recent)
};

// The entry to store for a record, checked the way the store and kavo's
// own entries need it. Times lose their fractions first (the stored text
// has whole seconds, so an end within the start's second would become the
// start). Errors, as reasons for one record:
//   "no start time"; "end before start" (also an end in the start's
//   second); "time out of range" (not writable as timestamp text);
//   "a tag longer than 1048576 bytes"; "a running entry (no end) cannot be
//   in <category>"; "a finished entry cannot be in current".
[[nodiscard]] platform::Result<timeentries::ImportItem> CheckedEntry(RawEntry raw);

}  // namespace kavo::tools
