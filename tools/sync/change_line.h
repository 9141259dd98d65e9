#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "timeentries/timeentry.h"
#include "tools/sync/hybrid_clock.h"

namespace kavo::tools::sync {

// The longest line a machine's log may hold: room for an entry with a few
// dozen of the longest tags kavo stores, far more than any real entry.
inline constexpr size_t kMaxLineBytes = 1 << 20;

// An entry as a change carries it.
struct EntryPart {
  int category = 0;
  timeentries::TimeEntry entry;
};

// One change of one entry, as a line of a machine's log
// (devices/<id>.jsonl):
//   {"clock":[ms,counter],"device":"<id>","entry":{kavo's JSON form}}
//   {"clock":[ms,counter],"device":"<id>","uuid":"<uuid>","deleted":true}
struct Change {
  HybridClock clock;
  std::string device;
  std::string uuid;
  bool deleted = false;
  std::string content;      // EntryContent of the entry; empty for a deletion
  int64_t startSecond = 0;  // of the entry

  // The entry, read from `content` the first time it is asked for (most
  // changes of a sync never are); null when it cannot be read, which a
  // line that passed ParseChangeLine never gives.
  const EntryPart* part() const;
  void setPart(EntryPart p) const { part_ = std::make_shared<const EntryPart>(std::move(p)); }

 private:
  mutable std::shared_ptr<const EntryPart> part_;
};

// The entry of an EntryContent text, checked as a log line's entry is.
[[nodiscard]] platform::Result<EntryPart> ParseEntryContent(std::string_view content);

// The text an entry is compared by: kavo's own JSON form of it (uuid,
// start and end as stored, tags, category), the form its log line carries.
// Two entries are the same content exactly when these texts are equal.
std::string EntryContent(const timeentries::TimeEntry& entry, int category);

// The log line of `c`, without the newline.
std::string ChangeLine(const Change& c);

// Reads one line of the log of `device`, trusting nothing: the line must
// be UTF-8 JSON of at most kMaxLineBytes with exactly the members above,
// its device that of the log, its clock within range, its entry pass the
// checks kavo-import makes (timestamps, sizes, category), and the line be
// written exactly as ChangeLine writes it. The error is the reason, for
// the caller to put after the file and line.
[[nodiscard]] platform::Result<Change> ParseChangeLine(std::string_view line,
                                                       std::string_view device);

// Reads a line that ParseChangeLine accepted before (its bytes are known
// to be the same) without checking it again: only its fixed layout is
// followed, and the entry is left to be read when asked for. None when the
// line is not in that layout; the caller then reads it with
// ParseChangeLine.
std::optional<Change> ReadCheckedLine(std::string_view line, std::string_view device);

}  // namespace kavo::tools::sync
