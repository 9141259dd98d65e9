#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kavo::store::kv {

class Tx;

// What WalkReadable meets, depth first in key order. `path` names the
// bucket the event is in: the top-level bucket first, empty for the root.
struct ReadableVisitor {
  // A plain key of the bucket at path, with its value.
  std::function<void(const std::vector<std::string>& path, std::string_view key,
                     std::string_view value)>
      value;
  // A nested bucket `name` of the bucket at path, before its contents.
  std::function<void(const std::vector<std::string>& path, std::string_view name)> bucket;
  // A part of the bucket at path that cannot be read: the keys from `from`
  // up to, not including, `to` are lost (none: from the first, to the
  // last). `why` is the store's "database damaged: ..." or read error.
  std::function<void(const std::vector<std::string>& path, const std::optional<std::string>& from,
                     const std::optional<std::string>& to, const platform::Error& why)>
      damage;
};

// Visits everything of the state tx sees that can still be read. Where a
// page cannot be read, or a node breaks the format, that part is reported
// to visitor.damage and the walk goes on with the next part, so one bad
// page hides only what lies below it. Unlike the buckets' own reads, a
// fault does not end the walk. Fails only with "tx closed".
// REQUIRES: tx is read-only.
platform::Error WalkReadable(Tx& tx, const ReadableVisitor& visitor);

}  // namespace kavo::store::kv
