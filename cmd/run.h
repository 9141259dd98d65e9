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

// run() for a process that ends as soon as it returns (kavo's main). What
// the invocation loaded is left for the operating system to reclaim with the
// process instead of being freed piece by piece: a listing of 100,000
// entries holds some 300,000 allocations. Nothing else is skipped: the
// files are released when each command's last write is done, and standard
// output is flushed by the caller. Call it once per process.
int runToProcessEnd(const std::vector<std::string>& args, Context& ctx);

}  // namespace kavo::cmd
