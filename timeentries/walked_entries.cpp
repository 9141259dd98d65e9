/*
 * Adds chunks for entries in reading order and empties them from back to front into one vector, so
 * the result runs last read first.
 */
#include "timeentries/walked_entries.h"

#include <algorithm>
#include <utility>

namespace kavo::timeentries {

std::vector<TimeEntry>& WalkedEntries::newChunk() {
  const size_t room =
      chunks_.empty() ? kFirstChunk : std::min(2 * chunks_.back().capacity(), kLargestChunk);
  chunks_.emplace_back().reserve(room);
  return chunks_.back();
}

void WalkedEntries::MoveOutLastFirst(std::vector<TimeEntry>& out) {
  size_t count = 0;
  for (const std::vector<TimeEntry>& chunk : chunks_) count += chunk.size();
  // Reserved once for all chunks, so no push_back below reallocates and moves entries again.
  out.reserve(out.size() + count);
  while (!chunks_.empty()) {
    std::vector<TimeEntry>& chunk = chunks_.back();
    for (auto e = chunk.rbegin(); e != chunk.rend(); ++e) out.push_back(std::move(*e));
    chunks_.pop_back();
  }
}

}  // namespace kavo::timeentries
