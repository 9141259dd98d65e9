/*
 * Carries out a whole sync, or for a dry run only works out what it would do. runRun opens the
 * session, finishes what an earlier run left, and then loops: recordAndApply merges the logs and
 * applies the plan, commit puts this machine's files into the clone, and push sends them. A push
 * refused because of another machine leads to a new fetch and another round. Within a round the
 * log is written first, then the database, then the state file, and a hook can stop the run
 * between these steps.
 */
#include <iostream>

#include "tools/common/cli.h"
#include "tools/sync/sync_plan.h"
#include "tools/sync/sync_report.h"
#include "tools/sync/sync_session.h"

// One whole sync: record, pull, merge, apply, push.
namespace kavo::tools::sync {
namespace {

using platform::Error;

// A push refused because another machine pushed first is tried again after
// a new pull, this many times in all.
constexpr int kPushAttempts = 5;

// Over several attempts `received` adds up, `machines` keeps the largest count of one attempt, and
// `conflicts` holds just the lines of the latest, so that a conflict still there after a retry is
// printed once.
struct Totals {
  size_t received = 0;
  size_t machines = 0;
  std::vector<std::string> conflicts;
};

class Run {
 public:
  Run(Session& s, const SyncHooks& hooks) : s_(s), hooks_(hooks) {}

  // A hook that is not set lets every step pass. One that returns false makes the caller return
  // kStopped, which leaves on disk what was written up to that step.
  bool proceed(SyncStep step) const { return !hooks_.proceed || hooks_.proceed(step); }

  // Records the changes made here, merges the logs and applies the result,
  // all under kavo's hold of both files. nullopt: go on; else the exit
  // code, its lines printed.
  std::optional<int> recordAndApply(bool merge, bool dryRun, Totals& totals) {
    cmd::Context& ctx = s_.ctx;
    // Taken before the read and kept to the end of the method, so that the plan is applied to the
    // same entries it was made from.
    timeentries::KavoDB::Hold hold(s_.db());
    auto entries = ReadWholeDatabase(s_.db());
    if (!entries.ok()) return ReportError(ctx, kProgram, entries.err.message());
    if (merge) {
      if (Error err = s_.clone->merge()) return ReportError(ctx, kProgram, err.message());
    }
    // A dry run passes false here, so it leaves the folder's copies of the checked logs as they
    // are.
    auto logs = s_.logs(!dryRun);
    if (!logs.ok()) {
      return ReportError(
          ctx, kProgram,
          "the repository holds a bad change: " + logs.err.message() + "; nothing was applied");
    }
    auto planned = MakePlan(entries.value, logs.value, s_.state, NowMs(ctx));
    if (!planned.ok()) return ReportError(ctx, kProgram, planned.err.message());
    SyncPlan& plan = planned.value;
    const auto names = MachineNames(logs.value);
    totals.received += plan.received;
    totals.machines = std::max(totals.machines, plan.machines);
    totals.conflicts.clear();
    for (const Conflict& c : plan.conflicts) totals.conflicts.push_back(ConflictLine(c, names));
    if (dryRun) {
      const size_t n = plan.outgoing.size();
      ctx.out << "Would send " << n << (n == 1 ? " change" : " changes") << ", write "
              << plan.apply.put.size() << " entries and remove " << plan.apply.remove.size()
              << " (as of the last pull).\n";
      for (const std::string& line : totals.conflicts) ctx.out << line << '\n';
      return 0;
    }

    std::string lines;
    for (const Change& c : plan.outgoing) lines += ChangeLine(c) + "\n";
    // The log is written before the database: when a later step fails, the changes made here are
    // already recorded.
    if (Error err = AppendToLog(s_.ownLog(), lines))
      return ReportError(ctx, kProgram, err.message());
    if (!proceed(SyncStep::kLogWritten)) return kStopped;
    bool stopped = false;
    // A stop by the hook and a failed write both come back as an error in `applied`; `stopped`
    // tells them apart.
    Error applied = timeentries::ApplyEntryChanges(s_.db(), plan.apply, [&](int) {
      stopped = !proceed(SyncStep::kMainCommitted);
      return !stopped;
    });
    if (applied) {
      if (stopped) return kStopped;
      return ReportError(ctx, kProgram, "writing the database failed: " + applied.message());
    }
    if (!proceed(SyncStep::kDatabaseWritten)) return kStopped;

    // Worked out before the state is touched, since the clock comparison needs the old value.
    // Received changes count even when they alter no entry, because the new seenLines must then be
    // saved.
    const bool changed = !plan.outgoing.empty() || !plan.apply.empty() || plan.appliedChanged ||
                         plan.clock != s_.state.clock || plan.received > 0;
    if (plan.appliedChanged) s_.state.applied = std::move(plan.applied);
    s_.state.clock = plan.clock;
    for (const DeviceLog& log : logs.value) {
      if (log.id != s_.state.device) s_.state.seenLines[log.id] = log.changes.size();
    }
    if (changed) {
      if (Error err = SaveState(s_.folder.state(), s_.state)) {
        return ReportError(ctx, kProgram, "saving the sync state failed: " + err.message());
      }
    }
    if (!proceed(SyncStep::kStateSaved)) return kStopped;
    ownLines_ = 0;
    for (const DeviceLog& log : logs.value) {
      // `logs` was read before the outgoing lines were appended, so these are added below: 7 lines
      // read and 2 outgoing make 9.
      if (log.id == s_.state.device) ownLines_ = log.changes.size();
    }
    ownLines_ += plan.outgoing.size();
    // Adds up over all attempts, whereas ownLines_ is counted afresh in each.
    recorded_ += plan.outgoing.size();
    return std::nullopt;
  }

  std::optional<int> commit() {
    auto made = s_.clone->commitOwnFiles("kavo-sync: changes from " + s_.state.name);
    if (!made.ok()) return ReportError(s_.ctx, kProgram, made.err.message());
    if (!proceed(SyncStep::kCommitted)) return kStopped;
    return std::nullopt;
  }

  size_t ownLines() const { return ownLines_; }
  size_t recorded() const { return recorded_; }

 private:
  Session& s_;
  const SyncHooks& hooks_;
  size_t ownLines_ = 0;
  size_t recorded_ = 0;
};

}  // namespace

int runRun(cmd::Context& ctx, bool terminal, bool dryRun, bool acceptEmpty,
           const SyncHooks& hooks) {
  Session s(ctx);
  if (auto code = s.open(terminal, acceptEmpty, hooks.gitTime)) return *code;
  Run run(s, hooks);
  Totals totals;
  // Leaves before any repair, commit or fetch, and merges nothing, so the plan rests on the logs
  // already in the clone.
  if (dryRun) return run.recordAndApply(false, true, totals).value_or(0);

  // What a sync that was stopped left behind is finished first.
  if (Error err = s.clone->clearLeftovers()) return ReportError(ctx, kProgram, err.message());
  if (Error err = RepairLogTail(s.ownLog())) return ReportError(ctx, kProgram, err.message());
  if (Error err = WriteNameFile(NamePath(s.folder.repo(), s.state.device), s.state.name)) {
    return ReportError(ctx, kProgram, err.message());
  }
  // Takes in the name file and log lines that an earlier run wrote but did not commit, before
  // restoreOthers and the merge work on the clone.
  if (auto code = run.commit()) return *code;
  if (Error err = s.clone->restoreOthers()) return ReportError(ctx, kProgram, err.message());

  // A failed fetch does not end the sync. The loop then skips the merge, still records and
  // applies, and returns 1 after saying that nothing was pushed.
  Error offline = s.clone->fetch();
  // pushedLines moves on only after a sync gets past the loop, so lines recorded while offline
  // count as sent later: with 4 pushed before and 7 lines now, 3 were sent.
  const size_t pushedBefore = s.state.pushedLines;
  for (int attempt = 0;; ++attempt) {
    const size_t recordedBefore = run.recorded();
    if (auto code = run.recordAndApply(!offline, false, totals)) return *code;
    // A retry often finds no further change made here, and then there is nothing new to commit.
    if (run.recorded() > recordedBefore) {
      if (auto code = run.commit()) return *code;
    }
    if (offline) {
      ctx.out << "Recorded " << run.recorded() << (run.recorded() == 1 ? " change" : " changes")
              << " here; nothing could be pushed (" << offline.message()
              << "). The next sync sends them.\n";
      for (const std::string& line : totals.conflicts) ctx.out << line << '\n';
      return 1;
    }
    auto ahead = s.clone->ahead();
    if (!ahead.ok()) return ReportError(ctx, kProgram, ahead.err.message());
    if (!ahead.value) break;
    if (!run.proceed(SyncStep::kBeforePush)) return kStopped;
    std::string reason;
    const Clone::Pushed pushed = s.clone->push(&reason);
    if (pushed == Clone::Pushed::kDone) break;
    // `attempt` starts at 0, so the fifth refused push, at attempt 4, is the last.
    if (pushed == Clone::Pushed::kFailed || attempt + 1 == kPushAttempts) {
      ctx.out << "Recorded " << run.recorded() << (run.recorded() == 1 ? " change" : " changes")
              << " here; nothing could be pushed (" << reason << "). The next sync sends them.\n";
      return 1;
    }
    // Another machine pushed first: pull its changes, apply them, and try
    // again.
    offline = s.clone->fetch();
  }
  // Reached only when a push succeeded or the clone had nothing to push, so every line of the own
  // log counts as pushed.
  s.state.pushedLines = run.ownLines();
  s.state.lastSync = ctx.clock.now().unixSeconds();
  if (Error err = SaveState(s.folder.state(), s.state)) {
    return ReportError(ctx, kProgram, "saving the sync state failed: " + err.message());
  }
  // The counts are unsigned: without the comparison, a log now shorter than pushedBefore would
  // wrap round to a huge number.
  const size_t sent = run.ownLines() > pushedBefore ? run.ownLines() - pushedBefore : 0;
  ctx.out << SummaryLine(sent, totals.received, totals.machines) << '\n';
  for (const std::string& line : totals.conflicts) ctx.out << line << '\n';
  return 0;
}

}  // namespace kavo::tools::sync
