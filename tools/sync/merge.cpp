#include "tools/sync/merge.h"

#include <algorithm>

#include "platform/timestamp.h"

namespace kavo::tools::sync {
namespace {

// What makes two entries the same one, the uuid aside.
std::string sameness(const Change& c) {
  const EntryPart* part = c.part();
  if (!part) return "\n" + c.uuid;  // unreadable: like no other (MakePlan reports it)
  std::string key = platform::FormatTimestamp(part->entry.GetEnd());
  key += '\n';
  key += std::to_string(part->category);
  for (const std::string& tag : part->entry.GetTags()->List()) {
    key += '\n';
    key += tag;
  }
  return key;
}

}  // namespace

void Merged::add(const Change& c) {
  auto [it, inserted] = byUuid.try_emplace(c.uuid, Ends{&c, &c});
  if (inserted) return;
  if (ChangeBefore(*it->second.last, c)) it->second.last = &c;
  if (ChangeBefore(c, *it->second.first)) it->second.first = &c;
}

Placement Place(const Merged& merged) {
  struct Live {
    int64_t second;
    const Change* first;
    const Change* winner;
  };
  std::vector<Live> live;
  live.reserve(merged.byUuid.size());
  for (const auto& [uuid, ends] : merged.byUuid) {
    if (ends.last->deleted) continue;
    live.push_back(Live{ends.last->startSecond, ends.first, ends.last});
  }
  // A total order, so that every machine places alike.
  std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) {
    if (a.second != b.second) return a.second < b.second;
    if (ChangeBefore(*a.first, *b.first)) return true;
    if (ChangeBefore(*b.first, *a.first)) return false;
    return a.first->uuid < b.first->uuid;  // a log that repeats a clock
  });

  Placement p;
  for (size_t i = 0; i < live.size();) {
    size_t j = i + 1;
    while (j < live.size() && live[j].second == live[i].second) ++j;
    if (j == i + 1) {
      p.placed.emplace(live[i].winner->uuid, live[i].winner);
      i = j;
      continue;
    }
    // One second, several entries: equal ones collapse into the smallest
    // uuid; of the rest the first change that came first keeps the start.
    std::map<std::string, const Live*> keeper;  // sameness -> smallest uuid
    for (size_t k = i; k < j; ++k) {
      auto [it, inserted] = keeper.try_emplace(sameness(*live[k].winner), &live[k]);
      if (!inserted && live[k].winner->uuid < it->second->winner->uuid) it->second = &live[k];
    }
    const Live* owner = nullptr;
    for (size_t k = i; k < j; ++k) {
      const Live& l = live[k];
      if (keeper.at(sameness(*l.winner)) != &l) {
        p.collapsed.push_back(l.winner->uuid);
      } else if (!owner) {
        owner = &l;
        p.placed.emplace(l.winner->uuid, l.winner);
      } else {
        p.conflicts.push_back(Conflict{l.winner, owner->winner});
      }
    }
    i = j;
  }
  return p;
}

}  // namespace kavo::tools::sync
