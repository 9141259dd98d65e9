/*
 * Works out a sync in memory. MakePlan merges the logs, finds what changed here by comparing the
 * database with what the last sync applied, and merges those changes too, with new clocks. The
 * placement of the merged changes is then compared with the database to give the entries to remove
 * and put. A placement knows only the changes merged before it, so it is made again whenever some
 * are added.
 */
#include "tools/sync/sync_plan.h"

#include <set>
#include <unordered_map>

#include "platform/timestamp.h"

namespace kavo::tools::sync {
namespace {

using platform::Error;
using timeentries::StoredEntry;

// One copy of an entry, pointing into the caller's `db`, with its content as the text that
// comparisons use.
struct Found {
  const StoredEntry* stored;
  std::string content;
};

// The copies of each uuid in the database, in its order. Two copies are
// what a move between the files leaves when it is stopped; the one the
// last sync did not write is the newer.
struct Here {
  // The keys are views of uuids, so the entries of `db` must outlive this object.
  std::unordered_map<std::string_view, std::vector<Found>> copies;
  std::vector<std::string_view> order;

  explicit Here(const std::vector<StoredEntry>& db) {
    copies.reserve(db.size());
    order.reserve(db.size());
    for (const StoredEntry& s : db) {
      auto& found = copies[s.entry.GetUUID()];
      if (found.empty()) order.push_back(s.entry.GetUUID());
      found.push_back(Found{&s, EntryContent(s.entry, s.category)});
    }
  }
  // With copies A and B and A applied, this gives B; with nothing applied, or no copy that
  // differs, the first. The constructor never leaves a list empty.
  const Found& current(const std::vector<Found>& all, const std::string* applied) const {
    if (applied) {
      for (const Found& f : all) {
        if (f.content != *applied) return f;
      }
    }
    return all.front();
  }
};

const std::string* appliedOf(const SyncState& state, std::string_view uuid) {
  auto a = state.applied.find(uuid);
  return a == state.applied.end() ? nullptr : &a->second;
}

}  // namespace

platform::Result<SyncPlan> MakePlan(const std::vector<StoredEntry>& db,
                                    const std::vector<DeviceLog>& logs, const SyncState& state,
                                    int64_t nowMs) {
  SyncPlan plan;
  plan.clock = state.clock;
  Merged merged;
  size_t lines = 0;
  for (const DeviceLog& log : logs) lines += log.changes.size();
  merged.byUuid.reserve(lines);
  for (const DeviceLog& log : logs) {
    for (const Change& c : log.changes) {
      merged.add(c);
      // Starting from the highest clock in the logs lets the changes recorded below follow them
      // all, even if the wall clock here is behind.
      plan.clock = std::max(plan.clock, c.clock);
    }
    if (log.id == state.device) continue;
    auto seen = state.seenLines.find(log.id);
    const size_t before = seen == state.seenLines.end() ? 0 : seen->second;
    // With 7 lines seen and 10 in the log, 3 count as received. The test also keeps the unsigned
    // subtraction from wrapping when a log got shorter.
    if (log.changes.size() > before) {
      plan.received += log.changes.size() - before;
      ++plan.machines;
    }
  }

  const Here here(db);
  // Held entries are out of the database on purpose: not deleted here.
  Placement placement = Place(merged);
  std::set<std::string_view> heldBefore;
  for (const Conflict& c : placement.conflicts) heldBefore.insert(c.held->uuid);

  auto record = [&](Change c) -> Error {
    plan.clock = Tick(plan.clock, nowMs);
    c.clock = plan.clock;
    c.device = state.device;
    // What the other machines will read: checked as they will check it.
    auto back = ParseChangeLine(ChangeLine(c), state.device);
    if (!back.ok()) return back.err;
    // The change as read back is kept, so this sync works with what the others will parse.
    // outgoing is a deque: adding to it leaves references to earlier elements valid.
    plan.outgoing.push_back(std::move(back.value));
    merged.add(plan.outgoing.back());
    return Error();
  };

  for (std::string_view uuid : here.order) {
    const std::vector<Found>& copies = here.copies.at(uuid);
    const std::string* applied = appliedOf(state, uuid);
    const Found& f = here.current(copies, applied);
    // Unchanged here since the last sync. If the logs hold a newer change, it is applied below and
    // not overridden by sending the old content again.
    if (applied && f.content == *applied) continue;
    const Change* w = merged.winner(uuid);
    if (w && !w->deleted && w->content == f.content) continue;
    Change c;
    c.uuid = std::string(uuid);
    c.content = f.content;
    c.startSecond = f.stored->entry.GetStart().unixSeconds();
    if (Error err = record(std::move(c))) {
      return platform::Fail<SyncPlan>(
          "the entry starting at " + platform::FormatTimestamp(f.stored->entry.GetStart()) +
          " cannot be sent (" + err.message() + "); change it with kavo mod, or delete it");
    }
  }
  for (const auto& [uuid, content] : state.applied) {
    if (here.copies.count(uuid) || heldBefore.count(uuid)) continue;
    const Change* w = merged.winner(uuid);
    // Without a live winner there is nothing to delete: another machine's deletion is not recorded
    // a second time.
    if (!w || w->deleted) continue;
    Change c;
    c.uuid = uuid;
    c.deleted = true;
    if (Error err = record(std::move(c))) return {SyncPlan(), err};
  }
  plan.changesHere = plan.outgoing.size();

  if (!plan.outgoing.empty()) placement = Place(merged);
  // This loop walks the current placement, so the new one is made only after it ends.
  for (std::string_view uuid : placement.collapsed) {
    Change c;
    c.uuid = std::string(uuid);
    c.deleted = true;
    if (Error err = record(std::move(c))) return {SyncPlan(), err};
  }
  if (plan.outgoing.size() > plan.changesHere) placement = Place(merged);
  plan.conflicts = placement.conflicts;

  // The database as the placement has it.
  for (const auto& [uuid, copies] : here.copies) {
    auto p = placement.placed.find(uuid);
    // Only a single copy with the placed content stays. Of two copies both are removed and the
    // placed one is put back once, which clears up after a stopped move.
    const bool keep = p != placement.placed.end() && copies.size() == 1 &&
                      copies.front().content == p->second->content;
    if (keep) continue;
    for (const Found& f : copies) plan.apply.remove.push_back(*f.stored);
  }
  // The state only when it changes: most syncs change nothing.
  bool same = placement.placed.size() == state.applied.size();
  // Walking both in step relies on their shared uuid order; the sizes compared first keep `a` from
  // passing the end.
  auto a = state.applied.begin();
  for (auto it = placement.placed.begin(); same && it != placement.placed.end(); ++it, ++a) {
    same = a->first == it->first && a->second == it->second->content;
  }
  plan.appliedChanged = !same;
  for (const auto& [uuid, change] : placement.placed) {
    if (plan.appliedChanged) {
      plan.applied.emplace_hint(plan.applied.end(), std::string(uuid), change->content);
    }
    auto h = here.copies.find(uuid);
    // The same condition as `keep` above: an entry that was not removed must not be put again.
    if (h != here.copies.end() && h->second.size() == 1 &&
        h->second.front().content == change->content) {
      continue;
    }
    const EntryPart* part = change->part();
    if (!part) {
      return platform::Fail<SyncPlan>("devices/" + change->device + ".jsonl: the entry " +
                                      std::string(uuid) + " cannot be read; nothing was applied");
    }
    plan.apply.put.push_back(StoredEntry{part->category, part->entry});
  }
  return {std::move(plan), Error()};
}

}  // namespace kavo::tools::sync
