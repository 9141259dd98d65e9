#pragma once

#include <vector>

#include "cmd/context.h"
#include "config/config.h"
#include "platform/pattern.h"

namespace kavo::cmd {

// The process-wide state handed to every handler. run() makes one App per
// invocation, initialize() fills it, and it lives until run() returns; no
// handler keeps state anywhere else.
struct App {
  explicit App(Context& context) : ctx(context) {}

  // The outside world: streams, clock, environment.
  Context& ctx;

  // The accepted time formats, compiled, in the order the fuzzy time parser
  // tries them (platform::AcceptedFormats()). Installed by initialize() as
  // its last step; read by help formats and by the fuzzy time parser.
  std::vector<platform::Pattern> fuzzyFormats;

  // The user configuration named "kavo", loaded (or created) by
  // initialize() and kept for the whole invocation.
  config::Config cfg;

  // Start-up adds here: the time-entry database `gdb` and the working
  // collection `timeEntries`.
};

}  // namespace kavo::cmd
