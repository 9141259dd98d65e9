#include "tools/sync/sync_plan.h"

#include <set>
#include <unordered_map>

#include "platform/timestamp.h"

namespace kavo::tools::sync {
namespace {

using platform::Error;
using timeentries::StoredEntry;

struct Found {
  const StoredEntry* stored;
  std::string content;
};

// The copies of each uuid in the database. Two copies are what a move
// between the files leaves when it is stopped; the one the last sync did
// not write is the newer.
struct Here {
  std::unordered_map<std::string, std::vector<Found>> copies;
  const Found& current(const std::string& uuid, const std::string* applied) const {
    const std::vector<Found>& all = copies.at(uuid);
    if (applied) {
      for (const Found& f : all) {
        if (f.content != *applied) return f;
      }
    }
    return all.front();
  }
};

std::string describe(const StoredEntry& s) { return platform::FormatTimestamp(s.entry.GetStart()); }

}  // namespace

platform::Result<SyncPlan> MakePlan(const std::vector<StoredEntry>& db,
                                    const std::vector<DeviceLog>& logs, const SyncState& state,
                                    int64_t nowMs) {
  SyncPlan plan;
  plan.clock = state.clock;
  Merged merged;
  for (const DeviceLog& log : logs) {
    for (const Change& c : log.changes) {
      merged.add(c);
      plan.clock = std::max(plan.clock, c.clock);
    }
    if (log.id == state.device) continue;
    auto seen = state.seenLines.find(log.id);
    const size_t before = seen == state.seenLines.end() ? 0 : seen->second;
    if (log.changes.size() > before) {
      plan.received += log.changes.size() - before;
      ++plan.machines;
    }
  }

  Here here;
  std::vector<std::string> order;  // uuids in the order of the database
  for (const StoredEntry& s : db) {
    auto& copies = here.copies[s.entry.GetUUID()];
    if (copies.empty()) order.push_back(s.entry.GetUUID());
    copies.push_back(Found{&s, EntryContent(s.entry, s.category)});
  }

  // Held entries are out of the database on purpose: not deleted here.
  std::set<std::string> heldBefore;
  for (const Conflict& c : Place(merged).conflicts) heldBefore.insert(c.held->uuid);

  auto record = [&](Change c) -> Error {
    plan.clock = Tick(plan.clock, nowMs);
    c.clock = plan.clock;
    c.device = state.device;
    // What the other machines will read: checked as they will check it.
    auto back = ParseChangeLine(ChangeLine(c), state.device);
    if (!back.ok()) return back.err;
    plan.outgoing.push_back(std::move(back.value));
    merged.add(plan.outgoing.back());
    return Error();
  };

  for (const std::string& uuid : order) {
    auto a = state.applied.find(uuid);
    const std::string* applied = a == state.applied.end() ? nullptr : &a->second;
    const Found& f = here.current(uuid, applied);
    if (applied && f.content == *applied) continue;
    auto w = merged.last.find(uuid);
    if (w != merged.last.end() && !w->second->deleted && w->second->content == f.content) continue;
    Change c;
    c.uuid = uuid;
    c.category = f.stored->category;
    c.entry = f.stored->entry;
    c.content = f.content;
    if (Error err = record(std::move(c))) {
      return platform::Fail<SyncPlan>("the entry starting at " + describe(*f.stored) +
                                      " cannot be sent (" + err.message() +
                                      "); change it with kavo mod, or delete it");
    }
  }
  for (const auto& [uuid, content] : state.applied) {
    if (here.copies.count(uuid) || heldBefore.count(uuid)) continue;
    auto w = merged.last.find(uuid);
    if (w == merged.last.end() || w->second->deleted) continue;
    Change c;
    c.uuid = uuid;
    c.deleted = true;
    if (Error err = record(std::move(c))) return {SyncPlan(), err};
  }
  plan.changesHere = plan.outgoing.size();

  Placement placement = Place(merged);
  for (const std::string& uuid : placement.collapsed) {
    Change c;
    c.uuid = uuid;
    c.deleted = true;
    if (Error err = record(std::move(c))) return {SyncPlan(), err};
  }
  if (!placement.collapsed.empty()) placement = Place(merged);
  plan.conflicts = placement.conflicts;

  // The database as the placement has it.
  for (const auto& [uuid, copies] : here.copies) {
    auto p = placement.placed.find(uuid);
    const bool keep = p != placement.placed.end() && copies.size() == 1 &&
                      copies.front().content == p->second->content;
    if (keep) continue;
    for (const Found& f : copies) plan.apply.remove.push_back(*f.stored);
  }
  for (const auto& [uuid, change] : placement.placed) {
    plan.applied.emplace_hint(plan.applied.end(), uuid, change->content);
    auto h = here.copies.find(uuid);
    if (h != here.copies.end() && h->second.size() == 1 &&
        h->second.front().content == change->content) {
      continue;
    }
    plan.apply.put.push_back(StoredEntry{change->category, change->entry});
  }
  return {std::move(plan), Error()};
}

}  // namespace kavo::tools::sync
