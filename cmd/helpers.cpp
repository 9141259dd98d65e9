#include "cmd/helpers.h"

namespace kavo::cmd {

platform::Duration GetRoundToDuration(App& app) {
  platform::Result<platform::Duration> step = platform::parseDuration(app.cfg.Get("roundto"));
  if (step.ok()) return step.value;
  // The repair is best effort: the step of this invocation is one minute
  // whether or not the file could be rewritten.
  (void)app.cfg.Set("roundto", "1m0s");
  return platform::kMinute;
}

}  // namespace kavo::cmd
