#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/sync/merge.h"

namespace kavo::tools::sync {

// "Sent 3 changes, received 5 from 2 machines."
std::string SummaryLine(size_t sent, size_t received, size_t machines);

// "Conflict: 2024-03-05 09:00 [ b ] from desktop starts in the same second
// as [ a ]; change one with kavo mod and sync again", the held entry's
// machine named by `names` (id -> name).
std::string ConflictLine(const Conflict& c, const std::map<std::string, std::string>& names);

}  // namespace kavo::tools::sync
