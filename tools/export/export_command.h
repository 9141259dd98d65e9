#pragma once

#include <string>
#include <vector>

#include "cmd/context.h"

namespace kavo::tools {

// kavo-export [selection] [--format F] [--output FILE] [--archive | --all]:
// writes the selected entries (SelectForExport) in format F (json by
// default) to ctx.out, or to FILE (made with permission bits 0600: it holds
// the user's whole history). Errors give one line on ctx.err and exit
// code 1; start-up's own lines also go to ctx.err, so that ctx.out carries
// only the export. Returns the exit code.
int runExport(const std::vector<std::string>& args, cmd::Context& ctx);

}  // namespace kavo::tools
