#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/time.h"

namespace kavo::tools {

// The compact UTC form Timewarrior writes, YYYYMMDDThhmmssZ (ISO 8601
// basic format), for example "20240305T084500Z". Fractions are dropped.
std::string FormatCompactUtc(const platform::Time& t);

// Reads the compact UTC form, shown in the local zone. Errors name the
// text: "not a time of the form YYYYMMDDThhmmssZ: <text>".
[[nodiscard]] platform::Result<platform::Time> ParseCompactUtc(std::string_view text);

}  // namespace kavo::tools
