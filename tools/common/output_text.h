#pragma once

#include <string>

#include "cmd/context.h"

namespace kavo::tools {

// Writes a companion program's whole output: to ctx.out when `path` is
// empty, else as the new content of the file at `path`, replaced whole
// (platform::ReplaceFile; a new file is readable by its owner only).
// Returns the exit code: 0, or 1 after the line
// "<program>: cannot write to standard output" or
// "<program>: cannot write <path>: <reason>" on ctx.err.
int WriteOutput(cmd::Context& ctx, const std::string& program, const std::string& path,
                const std::string& text);

}  // namespace kavo::tools
