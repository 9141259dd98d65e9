#pragma once

namespace kavo::tools::report {

// What the report is written to: whether standard output is a terminal,
// and how wide it is. main() asks the real one; tests give any.
struct Terminal {
  bool isTerminal = false;
  int columns = 80;  // 80 when piped
};

// Standard output as it is: a terminal's width from the terminal itself,
// else from COLUMNS, else 80; when piped, not a terminal and 80 columns.
Terminal DetectTerminal();

}  // namespace kavo::tools::report
