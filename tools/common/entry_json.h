#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/error.h"
#include "timeentries/timeentry.h"
#include "tools/common/entry_check.h"

namespace kavo::tools {

// kavo's own JSON form of an entry, the one kavo-export writes and
// kavo-import and kavo-check --salvage read and write:
//   {"uuid": "...", "start": "2024-03-05T09:00:00+01:00",
//    "end": "2024-03-05T10:00:00+01:00" or null while running,
//    "seconds": 3600 (end minus start) or null while running,
//    "tags": ["work", ...], "category": "current" | "recent" | "archive"}
// Times are the timestamp text as stored, so the offset survives.
nlohmann::ordered_json EntryToJson(const timeentries::TimeEntry& e, int category);

// The text of JsonText(EntryToJson(e, category)) (json_text.h), appended to
// `out` without building the JSON object first, so that exporting costs no
// more than a listing. *replaced is set when a text was not UTF-8.
void AppendEntryJson(std::string& out, const timeentries::TimeEntry& e, int category,
                     bool* replaced);

// Reads that form back. "start" is required; "uuid", "tags" and
// "category" may be left out (a fresh uuid, no tags, the category from the
// end), and so may "end" (running). Other members are ignored. Errors are
// the reason, naming the member: "not an object", "no \"start\"",
// "\"start\" is not a string", "\"start\" is not a timestamp
// (YYYY-MM-DDThh:mm:ssZoff): <text>", "\"tags\" is not a list of strings",
// "\"category\" is not current, recent or archive", ...
[[nodiscard]] platform::Result<RawEntry> EntryFromJson(const nlohmann::json& j);

// A member that must be an array of strings, such as "tags"; the error is
// "\"<name>\" is not a list of strings".
[[nodiscard]] platform::Result<std::vector<std::string>> TagsFromJson(const nlohmann::json& v,
                                                                      const char* name);

}  // namespace kavo::tools
