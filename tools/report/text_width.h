#pragma once

#include <string>
#include <string_view>

namespace kavo::tools::report {

// Columns that `s` takes on a terminal, counted as one per UTF-8 code
// point (wide East Asian characters are counted as one too).
size_t DisplayWidth(std::string_view s);

// `s` cut to at most `width` columns at a code point boundary, its last
// column then `ellipsis` ("…", or "~" for ASCII output).
std::string FitWidth(std::string_view s, size_t width, std::string_view ellipsis);

// `s` with blanks after (PadRight) or before (PadLeft) it up to `width`
// columns; a wider text is returned whole.
std::string PadRight(std::string_view s, size_t width);
std::string PadLeft(std::string_view s, size_t width);

}  // namespace kavo::tools::report
