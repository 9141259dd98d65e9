#pragma once

#include <string>
#include <string_view>

namespace kavo::tools::report {

// `s` as the text of an HTML or SVG element or attribute value: & < > " '
// as character references; a byte that is not part of a UTF-8 sequence,
// a control character (tab and line feed aside) and a Unicode
// noncharacter as U+FFFD, since an HTML parser reports them as errors and
// XML does not allow them. Direction marks are kept: callers put texts
// from the database in an element of their own (<bdi>) so that a mark
// cannot turn what follows around.
std::string EscapeHtml(std::string_view s);

}  // namespace kavo::tools::report
