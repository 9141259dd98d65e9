#pragma once

#include <string>
#include <string_view>

namespace kavo::tools {

// Whether `s` is UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool IsUtf8(std::string_view s);

// `s` with U+FFFD in place of each byte that is not part of a UTF-8
// sequence; *replaced is set when there was one.
std::string ValidUtf8(std::string_view s, bool* replaced);

}  // namespace kavo::tools
