#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "tools/common/guarded_main.h"
#include "tools/common/lock_wait.h"

namespace kavo::tools {

// The whole of a companion's main: the real clock, environment and
// streams, the note while it waits for kavo's lock, and no exception
// leaving it. `run(args, ctx)` is the program's in-process entry.
template <typename Run>
int CompanionMain(std::string_view program, int argc, char** argv, Run&& run) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::SystemClock clock;
  platform::ProcessEnv env;
  cmd::Context ctx{std::cin, std::cout, std::cerr, clock, env};
  SayWhenWaitingForLocks(std::cerr);
  return GuardedMain(program, [&] {
    const int code = run(args, ctx);
    std::cout.flush();
    return code;
  });
}

}  // namespace kavo::tools
