#pragma once

#include <string>
#include <string_view>

namespace kavo::tools::report {

// `s` as a text table shows it: every control character (C0, DEL, C1)
// written as an escape, "\t", "\n" and "\r" for those three, "\x1b" for the
// others below U+0080 and "\u0085" for the C1 ones, and every byte that is
// not part of a UTF-8 sequence as "\xe9", so that no tag can move the
// cursor, ring the bell or break the columns.
std::string ShownText(std::string_view s);

// Columns that `s` takes on a terminal: two for an East Asian wide or
// full-width character, none for a combining mark or a zero-width
// character, one for any other code point (and for a byte outside UTF-8).
size_t DisplayWidth(std::string_view s);

// `s` cut to at most `width` columns at a code point boundary, its last
// column then `ellipsis` ("…", or "~" for ASCII output, one column); a
// combining mark stays with the character before it.
std::string FitWidth(std::string_view s, size_t width, std::string_view ellipsis);

// `s` with blanks after (PadRight) or before (PadLeft) it up to `width`
// columns; a wider text is returned whole.
std::string PadRight(std::string_view s, size_t width);
std::string PadLeft(std::string_view s, size_t width);

}  // namespace kavo::tools::report
