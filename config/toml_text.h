#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavo::config {

// Text helpers shared by the TOML reader and writer.

// Decodes one UTF-8 sequence at the start of `s`. On success returns its
// length (1-4) and sets *cp; returns 0 for a malformed, overlong or
// truncated sequence or a surrogate. REQUIRES: !s.empty().
size_t DecodeUtf8(std::string_view s, uint32_t* cp);

// Appends code point cp as UTF-8. REQUIRES: cp is a scalar value.
void AppendUtf8(std::string& out, uint32_t cp);

// Whether all of s is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// The character at the start of s for error texts: in single quotes, with a
// backslash escape when it cannot be printed ('=', '\n', '\x00',
// '\u3000'). A malformed UTF-8 byte shows as '\xNN'; the empty s as ''.
std::string QuoteChar(std::string_view s);

// A text for error texts, in double quotes with the same escapes.
std::string QuoteText(std::string_view s);

// s as a TOML basic string with its double quotes: tab, newline, carriage
// return, double quote and backslash as \t \n \r \" \\, the other control
// characters below U+0020 as \u00XX (the reader rejects them literally);
// everything else as it is. REQUIRES: s is valid UTF-8.
std::string EscapeTomlString(std::string_view s);

// Whether c may stand in a bare key: A-Z a-z 0-9 _ -.
bool IsBareKeyChar(char c);

// Whether key can be written bare: non-empty, only IsBareKeyChar.
bool IsBareKey(std::string_view key);

}  // namespace kavo::config
