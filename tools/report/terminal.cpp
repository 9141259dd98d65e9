/*
 * Finds the output width, returning before any size lookup when standard output is not a terminal.
 */
#include "tools/report/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace kavo::tools::report {

Terminal DetectTerminal() {
  Terminal t;
  if (isatty(STDOUT_FILENO) == 0) return t;
  t.isTerminal = true;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    t.columns = size.ws_col;
  } else if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    const long n = std::strtol(columns, nullptr, 10);
    // Text without a leading number parses as 0 and keeps the default width.
    if (n > 0 && n < 10000) t.columns = static_cast<int>(n);
  }
  return t;
}

}  // namespace kavo::tools::report
