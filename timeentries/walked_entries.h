#pragma once

#include <cstddef>
#include <vector>

#include "timeentries/timeentry.h"

namespace kavo::timeentries {

// Entries in the order a walk reads them, kept where they were made: in
// chunks that each double the room of the one before, up to kLargestChunk,
// so that none is moved as more come (a growing vector moves every entry
// again and again, and an entry carries three texts). Handed out last
// first, each moved once; each chunk is let go once moved out, so that
// while they are handed out, at most one chunk's worth is held twice. The
// largest chunks (2,048 entries, 224 KiB) lie above the C library's
// threshold for memory of its own mapping, so that each one let go goes
// back to the system rather than staying with the process.
class WalkedEntries {
 public:
  // Where to append the next entry: a vector with room for at least one
  // more, which appending one entry does not reallocate.
  std::vector<TimeEntry>& withRoom();

  // Appends every entry to `out`, the last read first, and keeps none.
  void MoveOutLastFirst(std::vector<TimeEntry>& out);

 private:
  static constexpr size_t kFirstChunk = 16;
  static constexpr size_t kLargestChunk = 2048;
  std::vector<std::vector<TimeEntry>> chunks_;
};

}  // namespace kavo::timeentries
