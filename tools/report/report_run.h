#pragma once

#include <string>
#include <vector>

#include "cmd/context.h"
#include "tools/report/terminal.h"

namespace kavo::tools::report {

// Runs kavo-report with `args` (the words after the program name) and
// returns the exit code. The report goes to ctx.out; start-up messages and
// the one error line ("kavo-report: " and the reason) to ctx.err. It only
// reads the database files. Colours are drawn only in a chart written to a
// terminal, and never when NO_COLOR is set to a non-empty text or TERM is
// "dumb".
int runReport(const std::vector<std::string>& args, cmd::Context& ctx, const Terminal& terminal);

}  // namespace kavo::tools::report
