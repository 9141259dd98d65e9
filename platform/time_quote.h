#pragma once

#include <string>
#include <string_view>

namespace kavo::platform {

// `s` in double quotes, with quotes, backslashes and control bytes escaped,
// so that an error message about a typed text shows exactly what was typed
// (bytes from 0x80 up are kept, so "µs" stays readable).
std::string QuoteText(std::string_view s);

}  // namespace kavo::platform
