#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tools/sync/change_line.h"
#include "tools/sync/device_logs.h"

namespace kavo::tools::sync {

// The order of changes: by clock, ties by device id. No two changes of one
// machine share a clock, so this is a total order of all changes.
inline bool ChangeBefore(const Change& a, const Change& b) {
  return std::tie(a.clock, a.device) < std::tie(b.clock, b.device);
}

// Per uuid, the first and the last change of all logs.
struct Merged {
  struct Ends {
    const Change* first;  // decides who keeps a start
    const Change* last;   // the winner: last writer wins
  };
  std::unordered_map<std::string_view, Ends> byUuid;
  void add(const Change& c);
  // The winning change of `uuid`, or null when no log knows it.
  const Change* winner(std::string_view uuid) const {
    auto it = byUuid.find(uuid);
    return it == byUuid.end() ? nullptr : it->second.last;
  }
};

// Two live entries starting in one second: `held` stays out of the
// database until its start is free; `placed` keeps the start.
struct Conflict {
  const Change* held;
  const Change* placed;
};

// Where the live entries of `merged` go, the same on every machine:
// - entries starting in one second with equal end, tags and category are
//   one entry: the smallest uuid stays, the others are in `collapsed`
//   (to be recorded as deleted);
// - of entries still sharing a second, the one whose first change comes
//   first keeps it, the others are held (`conflicts`).
struct Placement {
  std::map<std::string_view, const Change*> placed;  // uuid -> its winning change
  std::vector<std::string_view> collapsed;
  std::vector<Conflict> conflicts;
};
Placement Place(const Merged& merged);

}  // namespace kavo::tools::sync
