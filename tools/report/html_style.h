#pragma once

namespace kavo::tools::report {

// The style sheet of the HTML page: a light and a dark look
// (prefers-color-scheme), and print rules for A4 and Letter paper that
// keep table rows, the chart and the headings whole.
extern const char* const kHtmlStyle;

}  // namespace kavo::tools::report
