#include "cmd/helpers.h"

#include "cmd/startup.h"

namespace kavo::cmd {

platform::Duration GetRoundToDuration(App& app) {
  platform::Result<platform::Duration> step = platform::parseDuration(app.cfg.Get("roundto"));
  if (step.ok()) return step.value;
  // The repair is best effort: the step of this invocation is one minute
  // whether or not the file could be rewritten.
  (void)app.cfg.Set("roundto", kDefaultRoundTo);
  return platform::kMinute;
}

}  // namespace kavo::cmd
