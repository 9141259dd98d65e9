/*
 * Turns a kavo-sync command line into one call of runInit, runStatus or runRun and passes its exit
 * code back. The variables bound to the options hold their defaults until ParseCommandLine fills
 * them, so the choice of command has to come after it.
 */
#include "tools/sync/sync_command.h"

#include <CLI/CLI.hpp>

#include "tools/common/cli.h"
#include "tools/sync/sync_session.h"

namespace kavo::tools::sync {

int runSync(const std::vector<std::string>& args, cmd::Context& ctx, bool terminal,
            const SyncHooks& hooks) {
  CLI::App cli("kavo-sync - the same kavo entries on every machine, through a git repository",
               kProgram);
  // Zero subcommands are allowed, so a bare kavo-sync parses, matches neither init nor status and
  // reaches runRun with both flags false.
  cli.require_subcommand(0, 1);
  std::string remote, name;
  CLI::App* init = cli.add_subcommand("init", "Set this machine up to sync through REMOTE");
  init->add_option("REMOTE", remote, "A git repository: URL, ssh address or path")->required();
  init->add_option("--name", name, "This machine's name (default: the host name)");
  bool dryRun = false, acceptEmpty = false;
  CLI::App* run = cli.add_subcommand("run", "One whole sync (also with no command)");
  run->add_flag("--dry-run", dryRun, "Show what would be sent and applied; write nothing");
  run->add_flag("--accept-empty", acceptEmpty,
                "Sync although a database file lost every entry the last sync left there");
  CLI::App* status = cli.add_subcommand("status", "This machine, the remote, what waits");
  // A value here already is the exit code: no command runs.
  if (auto code = ParseCommandLine(cli, args, ctx)) return *code;
  if (init->parsed()) return runInit({remote, name}, ctx, terminal);
  if (status->parsed()) return runStatus(ctx, terminal);
  return runRun(ctx, terminal, dryRun, acceptEmpty, hooks);
}

}  // namespace kavo::tools::sync
