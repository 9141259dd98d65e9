#include <iostream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "tools/common/guarded_main.h"
#include "tools/common/lock_wait.h"
#include "tools/report/report_run.h"
#include "tools/report/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  kavo::platform::SystemClock clock;
  kavo::platform::ProcessEnv env;
  kavo::cmd::Context ctx{std::cin, std::cout, std::cerr, clock, env};
  kavo::tools::SayWhenWaitingForLocks(std::cerr);
  return kavo::tools::GuardedMain("kavo-report", [&] {
    const int code =
        kavo::tools::report::runReport(args, ctx, kavo::tools::report::DetectTerminal());
    std::cout.flush();
    return code;
  });
}
