/*
 * Sorts modify's words into a ModifyArgs by passing them through in stages: pullTagsFromArgs takes
 * the tags to add, pullRemoveTagsFromArgs searches what that left, and a loop matches the
 * remainder by prefix. A later match overwrites an earlier one, and the first unreadable time ends
 * the reading with an error.
 */
#include "cmd/modify_args.h"

#include "cmd/fuzzy_time.h"
#include "cmd/timer_refs.h"

namespace kavo::cmd {
namespace {

using platform::Time;

// Reads the time typed after "start:" or "end:" into `bound`; the error
// names `which` when it is no time.
platform::Error readBound(std::span<const platform::Pattern> formats, const Time& now,
                          const std::string& text, const char* which, std::optional<Time>& bound) {
  platform::Result<Time> t = parseFuzzyTime(formats, now, text);
  if (!t.ok()) {
    return platform::Error::InvalidArgument(std::string("Unable to parse ") + which +
                                            " time: " + text);
  }
  // Reached once the text has parsed, so a failure leaves `bound` as it was.
  bound = t.value;
  return platform::Error();
}

}  // namespace

platform::Result<ModifyArgs> pullModifyArgs(std::span<const platform::Pattern> formats,
                                            const Time& now, const std::vector<std::string>& args) {
  PulledTags added = pullTagsFromArgs(args);
  PulledTags removed = pullRemoveTagsFromArgs(added.rest);
  ModifyArgs read;
  read.addTags = std::move(added.tags);
  read.removeTags = std::move(removed.tags);
  for (const std::string& arg : removed.rest) {
    platform::Error err;
    if (arg.starts_with("@")) {
      read.reference = arg.substr(1);
    } else if (arg.starts_with("start:")) {
      // Cutting the 6 characters of "start:" keeps any later colon: "start:9:00" passes on "9:00".
      err = readBound(formats, now, arg.substr(6), "start", read.newStart);
    } else if (arg.starts_with("end:")) {
      err = readBound(formats, now, arg.substr(4), "end", read.newEnd);
    }
    if (!err.ok()) return platform::Fail<ModifyArgs>(err.message());
  }
  return {read, platform::Error()};
}

}  // namespace kavo::cmd
