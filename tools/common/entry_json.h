#pragma once

#include <nlohmann/json.hpp>

#include "timeentries/timeentry.h"

namespace kavo::tools {

// kavo's own JSON form of an entry, the one kavo-export writes and
// kavo-import and kavo-check --salvage read and write:
//   {"uuid": "...", "start": "2024-03-05T09:00:00+01:00",
//    "end": "2024-03-05T10:00:00+01:00" or null while running,
//    "tags": ["work", ...], "category": "current" | "recent" | "archive"}
// Times are the timestamp text as stored, so the offset survives.
nlohmann::ordered_json EntryToJson(const timeentries::TimeEntry& e, int category);

}  // namespace kavo::tools
