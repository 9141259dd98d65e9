#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/pattern.h"
#include "platform/time.h"

namespace kavo::cmd {

// What modify's arguments ask for, read but not yet applied to an entry.
struct ModifyArgs {
  std::vector<std::string> addTags;        // "+tag", in argument order
  std::vector<std::string> removeTags;     // "-tag", in argument order
  std::string reference = "0";             // the text after the "@" of the last "@..."
  std::optional<platform::Time> newStart;  // the last "start:<time>"
  std::optional<platform::Time> newEnd;    // the last "end:<time>"
};

// Reads modify's arguments: "+tag", then "-tag" among the rest, "@N",
// "start:<time>" and "end:<time>" (times read with parseFuzzyTime at
// `now`); other arguments are ignored. The reference is kept as typed, so
// a bad time is reported before a bad reference.
// Errors, for the first time argument in order that is no time:
//   "Unable to parse start time: " + text
//   "Unable to parse end time: " + text
[[nodiscard]] platform::Result<ModifyArgs> pullModifyArgs(
    std::span<const platform::Pattern> formats, const platform::Time& now,
    const std::vector<std::string>& args);

}  // namespace kavo::cmd
