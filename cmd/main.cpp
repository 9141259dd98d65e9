/*
 * Gathers the words after the program name, hands them with the standard streams, system clock,
 * environment and file system to runToProcessEnd, then flushes standard output and returns the
 * resulting exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "cmd/run.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/file.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  kavo::platform::SystemClock clock;
  kavo::platform::ProcessEnv env;
  kavo::platform::FileSystem& files = *kavo::platform::PosixFileSystem();
  kavo::cmd::Context ctx{std::cin, std::cout, std::cerr, clock, env, files};
  const int code = kavo::cmd::runToProcessEnd(args, ctx);
  std::cout.flush();
  return code;
}
