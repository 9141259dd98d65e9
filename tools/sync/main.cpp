#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "tools/common/guarded_main.h"
#include "tools/common/lock_wait.h"
#include "tools/sync/sync_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kavo::platform::SystemClock clock;
  kavo::platform::ProcessEnv env;
  kavo::cmd::Context ctx{std::cin, std::cout, std::cerr, clock, env};
  kavo::tools::SayWhenWaitingForLocks(std::cerr);
  return kavo::tools::GuardedMain("kavo-sync", [&] {
    const int code = kavo::tools::sync::runSync(args, ctx, isatty(STDIN_FILENO) == 1);
    std::cout.flush();
    return code;
  });
}
