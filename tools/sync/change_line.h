#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "timeentries/timeentry.h"
#include "tools/sync/hybrid_clock.h"

namespace kavo::tools::sync {

// The longest line a machine's log may hold: room for an entry with a few
// dozen of the longest tags kavo stores, far more than any real entry.
inline constexpr size_t kMaxLineBytes = 1 << 20;

// One change of one entry, as a line of a machine's log
// (devices/<id>.jsonl):
//   {"clock":[ms,counter],"device":"<id>","entry":{kavo's JSON form}}
//   {"clock":[ms,counter],"device":"<id>","uuid":"<uuid>","deleted":true}
struct Change {
  HybridClock clock;
  std::string device;
  std::string uuid;
  bool deleted = false;
  int category = 0;              // of the entry; 0 for a deletion
  timeentries::TimeEntry entry;  // none for a deletion
  std::string content;           // EntryContent of the entry; empty for a deletion
};

// The text an entry is compared by: kavo's own JSON form of it (uuid,
// start and end as stored, tags, category), the form its log line carries.
// Two entries are the same content exactly when these texts are equal.
std::string EntryContent(const timeentries::TimeEntry& entry, int category);

// The log line of `c`, without the newline.
std::string ChangeLine(const Change& c);

// Reads one line of the log of `device`, trusting nothing: the line must
// be UTF-8 JSON of at most kMaxLineBytes with exactly the members above,
// its device that of the log, its clock within range, and its entry pass
// the checks kavo-import makes (timestamps, sizes, category). The error
// is the reason, for the caller to put after the file and line.
[[nodiscard]] platform::Result<Change> ParseChangeLine(std::string_view line,
                                                       std::string_view device);

}  // namespace kavo::tools::sync
