#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kavo::tools {

// The compact JSON text of `j`. JSON holds only UTF-8; a text that is not
// (kavo stores tags byte for byte, as they were typed) is written with
// U+FFFD in place of each bad byte, and *replaced is set. `indent` as
// nlohmann's dump: -1 for one line.
std::string JsonText(const nlohmann::ordered_json& j, bool* replaced, int indent = -1);

}  // namespace kavo::tools
