#pragma once

#include <istream>
#include <ostream>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/file.h"

namespace kavo::cmd {

// The outside world as the command front end sees it. main() builds the real
// one (standard streams, the system clock, the process environment, the
// operating system's files); tests build one from string streams, a fixed
// clock and a MapEnv, and may give a file system that counts or fails what
// the settings and database files go through. Everything kavo prints goes
// to `out`; `err` gets only the one line the store logs (a lock it could
// not release), so that tests can check it stays empty. Every referenced
// object must outlive the Context.
struct Context {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const platform::Clock& clock;
  const platform::Env& env;
  platform::FileSystem& fs = *platform::PosixFileSystem();
};

}  // namespace kavo::cmd
