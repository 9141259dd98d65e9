#pragma once

// The end-to-end fixture of the companion programs' tests: kavo's own
// fixture (a temporary configuration home, a fixed clock, Europe/Berlin)
// plus runs of kavo-export, kavo-report and kavo-import in-process against the same
// home, and the bytes of both database files.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/file_replace.h"
#include "platform/fs.h"
#include "tests/report_fixture.h"
#include "tools/export/export_command.h"
#include "tools/import/import_command.h"
#include "tools/report/report_run.h"

namespace kavo::tools::testing {

// What one run of a companion program printed and returned.
struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

class CompanionTest : public kavo::testing::ReportTest {
 protected:
  ToolRun exportRun(const std::vector<std::string>& args) {
    return runTool([&](cmd::Context& ctx) { return runExport(args, ctx); }, "");
  }
  ToolRun reportRun(const std::vector<std::string>& args) {
    return runTool([&](cmd::Context& ctx) { return report::runReport(args, ctx, {}); }, "");
  }
  // `inIsTerminal`: as if standard input were a terminal.
  ToolRun importRun(const std::vector<std::string>& args, const std::string& input = "",
                    bool inIsTerminal = false,
                    size_t dryRunMemoryValues = timeentries::DryRunSpace().memoryValues) {
    return runTool(
        [&](cmd::Context& ctx) {
          return runImport(args, ctx, false, inIsTerminal, dryRunMemoryValues);
        },
        input);
  }

  // A file in the test's temporary home.
  std::string homeFile(const std::string& name) { return harness().home() + "/" + name; }
  std::string writeHomeFile(const std::string& name, const std::string& text) {
    const std::string path = homeFile(name);
    EXPECT_TRUE(platform::ReplaceFile(*platform::PosixFileSystem(), path, text, 0600).ok()) << path;
    return path;
  }

  // Both database files' bytes, or a marker for a missing one.
  std::string databaseBytes() {
    std::string bytes;
    for (const char* name : {"/kavo.db", "/kavoarch.db"}) {
      auto read = platform::ReadFile(configDir() + name);
      bytes += read.ok() ? read.value : std::string("<missing>");
      bytes += '|';
    }
    return bytes;
  }

 private:
  template <typename Fn>
  ToolRun runTool(Fn fn, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    cmd::Context ctx{in, out, err, harness().clock(), harness().env()};
    ToolRun r;
    r.code = fn(ctx);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
};

}  // namespace kavo::tools::testing
