#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/pattern.h"
#include "platform/time.h"

namespace kavo::cmd {

// What add's arguments ask for: the span of the entry to record and its
// tags, before CreateTimeEntry judges them.
struct AddArgs {
  platform::Time beg;             // zero when no range gave a beginning
  platform::Time end;             // `now` when no range gave an end
  std::vector<std::string> tags;  // in argument order, duplicates kept
};

// Reads add's arguments: every "+tag", and ranges (arguments holding a "-",
// read with pullTimeRange at `now`). A later range replaces both bounds of
// an earlier one; a range that cannot be read, or that is only "-", is
// skipped without a word, and so is every other argument.
AddArgs pullAddArgs(std::span<const platform::Pattern> formats, const platform::Time& now,
                    const std::vector<std::string>& args);

}  // namespace kavo::cmd
