/*
 * Starts kavo-report by giving CompanionMain a lambda that passes runReport the result of
 * DetectTerminal.
 */
#include "tools/common/companion_main.h"
#include "tools/report/report_run.h"
#include "tools/report/terminal.h"

int main(int argc, char** argv) {
  return kavo::tools::CompanionMain("kavo-report", argc, argv, [](const auto& args, auto& ctx) {
    return kavo::tools::report::runReport(args, ctx, kavo::tools::report::DetectTerminal());
  });
}
