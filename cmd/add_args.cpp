/*
 * Takes the tags out first, then tries each remaining argument as a time range.
 */
#include "cmd/add_args.h"

#include <optional>

#include "cmd/fuzzy_time.h"
#include "cmd/timer_refs.h"

namespace kavo::cmd {

AddArgs pullAddArgs(std::span<const platform::Pattern> formats, const platform::Time& now,
                    const std::vector<std::string>& args) {
  PulledTags pulled = pullTagsFromArgs(args);
  AddArgs read;
  read.tags = std::move(pulled.tags);
  for (const std::string& arg : pulled.rest) {
    if (arg.find('-') == std::string::npos) continue;
    const std::optional<TimeRange> range = pullTimeRange(formats, now, arg);
    if (!range || (range->first.isZero() && range->second.isZero())) continue;
    read.beg = range->first;
    read.end = range->second;
  }
  // Done after the loop, since a later open range also clears an earlier end: "8:00-9:00" then
  // "10:00-" ends at now.
  if (read.end.isZero()) read.end = now;
  return read;
}

}  // namespace kavo::cmd
