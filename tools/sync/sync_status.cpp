/*
 * Prints the machine's identity, remote and last sync time from the opened session's state, then
 * compares the database with the repository's logs to count unsent changes and list conflicts. The
 * plan is only read for its figures here; it is neither applied nor saved to the state.
 */
#include "platform/pattern.h"
#include "platform/time.h"
#include "tools/common/cli.h"
#include "tools/sync/sync_plan.h"
#include "tools/sync/sync_report.h"
#include "tools/sync/sync_session.h"

// kavo-sync status: this machine, the remote, the last sync, what waits.
namespace kavo::tools::sync {

int runStatus(cmd::Context& ctx, bool terminal) {
  Session s(ctx);
  if (auto code = s.open(terminal, false)) return *code;
  const SyncState& st = s.state;
  ctx.out << "Machine: " << st.name << " (" << st.device << ")\n";
  ctx.out << "Remote: " << st.remote << "\n";
  ctx.out << "Last sync: "
          << (st.lastSync ? platform::FormatTime(platform::Time::FromUnix(*st.lastSync).local(),
                                                 "YYYY-MM-DD hh:mm:ss")
                          : std::string("never"))
          << "\n";
  // Held until return, so the database read, the logs and the plan all fall under it.
  timeentries::KavoDB::Hold hold(s.db());
  auto entries = ReadWholeDatabase(s.db());
  if (!entries.ok()) return ReportError(ctx, kProgram, entries.err.message());
  auto logs = s.logs(false);
  if (!logs.ok()) {
    return ReportError(ctx, kProgram, "the repository holds a bad change: " + logs.err.message());
  }
  auto plan = MakePlan(entries.value, logs.value, st, NowMs(ctx));
  if (!plan.ok()) return ReportError(ctx, kProgram, plan.err.message());
  // Stays 0 when no log carries this machine's id.
  size_t ownLines = 0;
  for (const DeviceLog& log : logs.value) {
    if (log.id == st.device) ownLines = log.changes.size();
  }
  // The sizes are unsigned, so a log shorter than pushedLines must give 0 rather than wrap: 5
  // lines with 3 pushed leave 2, 0 with 3 leave 0.
  const size_t unpushed = ownLines > st.pushedLines ? ownLines - st.pushedLines : 0;
  const size_t waiting = unpushed + plan.value.changesHere;
  ctx.out << "Not yet sent: " << waiting << (waiting == 1 ? " change" : " changes") << "\n";
  const auto names = MachineNames(logs.value);
  for (const Conflict& c : plan.value.conflicts) ctx.out << ConflictLine(c, names) << '\n';
  return 0;
}

}  // namespace kavo::tools::sync
