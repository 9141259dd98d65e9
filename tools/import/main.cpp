#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "tools/common/lock_wait.h"
#include "tools/import/import_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kavo::platform::SystemClock clock;
  kavo::platform::ProcessEnv env;
  kavo::cmd::Context ctx{std::cin, std::cout, std::cerr, clock, env};
  kavo::tools::SayWhenWaitingForLocks(std::cerr);
  try {
    const int code = kavo::tools::runImport(args, ctx, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return code;
  } catch (const std::bad_alloc&) {
    // Memory is bounded by the batches, but a tight limit can still be
    // met: the transaction in progress was never committed, and what
    // earlier batches wrote stays.
    std::cerr << "kavo-import: out of memory; the entries being written were not stored, and "
                 "importing the same input again adds the rest\n";
    return 1;
  }
}
