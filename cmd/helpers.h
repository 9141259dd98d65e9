#pragma once

// The argument helpers and renderings every command handler stands on:
// typed times (fuzzy_time.h), timer references and tag arguments
// (timer_refs.h), calendar differences and entry renderings (render.h), and
// the duration settings of the list report below.

#include "cmd/app.h"
#include "cmd/fuzzy_time.h"
#include "cmd/render.h"
#include "cmd/timer_refs.h"
#include "platform/duration.h"

namespace kavo::cmd {

// The rounding step of the list report's totals: the setting "roundto" read
// as duration text. When it is absent, empty or not a duration text, it is
// repaired to "1m0s" (written to the configuration file; a failed write is
// ignored) and one minute is returned. Prints nothing.
platform::Duration GetRoundToDuration(App& app);

// Hours as a decimal number: 1h30m0s gives 1.5, 45m0s gives 0.75.
using platform::DurationToDecimal;

}  // namespace kavo::cmd
