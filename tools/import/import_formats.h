#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "timeentries/model_import.h"
#include "tools/common/entry_check.h"

namespace kavo::tools {

// What kavo-import reads: kavo's own JSON (kavo-export's default format),
// Timewarrior's export JSON, and Watson's frames file.
enum class ImportFormat { kKavo, kTimewarrior, kWatson };

// "json", "timewarrior", "watson"; none for any other name.
std::optional<ImportFormat> ImportFormatNamed(const std::string& name);

// The names, for messages and --help: "json, timewarrior, watson".
std::string ImportFormatNames();

// Tells the format from the first record: an array is a Watson frame; an
// object whose "start" is timestamp text is kavo's, one whose "start" is in
// Timewarrior's compact UTC form is Timewarrior's. An empty list is kavo's
// (there is nothing to read). Errors: "not a list of entries (a JSON
// array)"; "cannot tell the format from record 1; name it with --format".
[[nodiscard]] platform::Result<ImportFormat> DetectImportFormat(const nlohmann::json& doc);

// One record of each format as read, before CheckedEntry. Errors are the
// reason, naming the member or item.
[[nodiscard]] platform::Result<RawEntry> TimewarriorRecord(const nlohmann::json& j);
[[nodiscard]] platform::Result<RawEntry> WatsonFrame(const nlohmann::json& j);

}  // namespace kavo::tools
