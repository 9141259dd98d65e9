#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::tools {

// How much of an input text a message quotes, in bytes.
inline constexpr size_t kQuoteLimit = 200;

// `text` made safe to show on a terminal: every C0 control character and
// DEL is written as \x1b (two lower-case hex digits), every C1 control
// character (U+0080 to U+009F) as \u009B, and each byte that is not part of
// a UTF-8 sequence as \xff; all else is kept. Nothing in the result can
// move the cursor, change a setting or reach the clipboard.
std::string EscapeForTerminal(std::string_view text);

// The same for a piece of input quoted in a message: cut after about
// `limit` bytes (at a character's end) and then ending in "... (N bytes)".
std::string QuoteForTerminal(std::string_view text, size_t limit = kQuoteLimit);

}  // namespace kavo::tools
