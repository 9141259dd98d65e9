#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "timeentries/model_sync.h"
#include "tools/sync/device_logs.h"
#include "tools/sync/merge.h"
#include "tools/sync/sync_state.h"

namespace kavo::tools::sync {

// One sync worked out, before anything is written.
struct SyncPlan {
  // New lines of this machine's log, in order, their clocks set: the
  // changes made here since the last sync, then the entries found to be
  // the same as one with a smaller uuid, recorded as deleted.
  std::deque<Change> outgoing;
  timeentries::EntryChanges apply;  // what the database files need
  std::vector<Conflict> conflicts;
  // The state after applying, filled only when it differs from the last
  // sync's (appliedChanged).
  std::map<std::string, std::string, std::less<>> applied;
  bool appliedChanged = false;
  HybridClock clock;       // the clock after this sync
  size_t received = 0;     // new changes of other machines
  size_t machines = 0;     // ... from so many machines
  size_t changesHere = 0;  // of outgoing, those made by kavo commands
};

// Works out a sync of `db` (every entry of both files) against the logs of
// every machine, this one's included, and the state of the last sync,
// with the wall clock at `nowMs`.
//
// A change made here is an entry whose content differs from what the last
// sync wrote and from the winning change of the logs (so that an entry a
// sync wrote before it was stopped is not sent again), an entry no log
// knows, or a uuid the last sync wrote that is gone while the logs hold it
// live and nothing holds it out of the database. Each gets the next clock.
//
// Fails, sending nothing, when an entry cannot be written as a log line
// the other machines would accept.
//
// `logs` are referred to by the plan's conflicts: they must outlive it.
[[nodiscard]] platform::Result<SyncPlan> MakePlan(const std::vector<timeentries::StoredEntry>& db,
                                                  const std::vector<DeviceLog>& logs,
                                                  const SyncState& state, int64_t nowMs);

}  // namespace kavo::tools::sync
