#pragma once

#include <string>
#include <vector>

#include "cmd/context.h"

namespace kavo::tools::check {

// kavo-check with the arguments after the program name:
//   (none)            checks both database files and reports on ctx.out
//   --json            the same report as one JSON object
//   --compact         rewrites each file that passes the check without its
//                     free pages, keeping the old one as NAME.bak
//   --no-backup       with --compact: keeps no NAME.bak
//   --salvage FILE    writes every readable entry to FILE in kavo-export's
//                     JSON (FILE must not exist yet; "-" is standard output)
// Returns the exit code: 0 when all is well (for --compact: every file
// compacted; for --salvage: the file written), 1 otherwise, with one error
// line on ctx.err for a failure that stops it.
int runCheck(const std::vector<std::string>& args, cmd::Context& ctx);

}  // namespace kavo::tools::check
