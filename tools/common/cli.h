#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cmd/context.h"

namespace kavo::tools {

// Parses `args` (the words after the program name) with `cli`. --help
// prints the help on ctx.out and gives exit code 0; a parse error prints
// one line "<program>: <reason>" on ctx.err and gives 1. None when the
// program should go on.
std::optional<int> ParseCommandLine(CLI::App& cli, const std::vector<std::string>& args,
                                    cmd::Context& ctx);

// Prints "<program>: <message>" on ctx.err, its control characters
// escaped (EscapeForTerminal), and returns the exit code 1.
int ReportError(cmd::Context& ctx, const std::string& program, const std::string& message);

}  // namespace kavo::tools
