/*
 * Sends a finished text to the context's output stream or to a file, and turns failure into an
 * error line and exit code.
 */
#include "tools/common/output_text.h"

#include "platform/file_replace.h"
#include "platform/fs.h"
#include "tools/common/cli.h"

namespace kavo::tools {

int WriteOutput(cmd::Context& ctx, const std::string& program, const std::string& path,
                const std::string& text) {
  if (path.empty()) {
    ctx.out << text;
    // Buffered text may fail only here, so the stream is tested after it.
    ctx.out.flush();
    if (!ctx.out) return ReportError(ctx, program, "cannot write to standard output");
    return 0;
  }
  if (platform::Error err = platform::ReplaceFile(*platform::PosixFileSystem(), path, text, 0600)) {
    return ReportError(ctx, program, "cannot write " + path + ": " + err.message());
  }
  return 0;
}

}  // namespace kavo::tools
