#pragma once

#include <istream>
#include <ostream>

#include "platform/clock.h"
#include "platform/env.h"

namespace kavo::cmd {

// The outside world as the command front end sees it. main() builds the real
// one (standard streams, the system clock, the process environment); tests
// build one from string streams, a fixed clock and a MapEnv. Everything kavo
// prints goes to `out`; `err` exists so that tests can check it stays empty.
// Every referenced object must outlive the Context.
struct Context {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  const platform::Clock& clock;
  const platform::Env& env;
};

}  // namespace kavo::cmd
