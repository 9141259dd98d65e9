#pragma once

#include "cmd/app.h"
#include "platform/error.h"

namespace kavo::cmd {

// Start-up: fills the process-wide state in `app` before any operation is
// dispatched. It runs for every invocation, help and unknown words included.
// Whatever start-up has to say it prints itself on app.ctx.out; an error
// means the process must end with exit code 1 without running a handler
// (run() prints nothing more).
platform::Error initialize(App& app);

}  // namespace kavo::cmd
