#pragma once

#include <string>
#include <vector>

#include "cmd/context.h"

namespace kavo::cmd {

// Runs one invocation of kavo. `args` are the command-line arguments after
// the program name. Start-up (initialize) runs first, for every invocation;
// if it fails, run() returns 1 without dispatching. Then the first argument
// is looked up in the operation table (exactly, byte for byte) and its
// handler gets the remaining arguments; no arguments at all means "status".
// A word that is not in the table prints "Unknown command" and gives 1.
// Returns the process exit code.
int run(const std::vector<std::string>& args, Context& ctx);

}  // namespace kavo::cmd
