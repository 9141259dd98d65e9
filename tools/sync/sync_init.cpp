/*
 * Sets a machine up: checks the remote and the name, makes the folders, takes the lock, clones the
 * remote, writes a name file for a new id into the clone and saves the state. The state file comes
 * last because its presence marks the machine as set up. Nothing is committed or pushed here.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/config.h"
#include "platform/fs.h"
#include "tools/common/cli.h"
#include "tools/sync/device_id.h"
#include "tools/sync/sync_session.h"

// kavo-sync init REMOTE [--name NAME]: the clone, this machine's id and name.
namespace kavo::tools::sync {
namespace {

using platform::Error;

std::string hostName() {
  char buf[256] = {};
  // gethostname need not terminate a name it cuts short; the zeroed buffer with its last byte held
  // back does.
  if (::gethostname(buf, sizeof buf - 1) != 0 || CheckDeviceName(buf)) return "this machine";
  return buf;
}

Error makeFolder(const std::string& dir, mode_t mode) {
  // EEXIST may also mean a file or a link. lstat does not follow links, so a link is refused even
  // when it leads to a folder.
  if (::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
    return Error(dir + " is not a folder");
  }
  return Error(dir + ": " + std::strerror(errno));
}

}  // namespace

int runInit(const std::vector<std::string>& args, cmd::Context& ctx, bool terminal) {
  const std::string& remote = args.at(0);
  const std::string& givenName = args.at(1);
  // git could take a leading dash for an option; the clone below also puts -- before the remote.
  if (remote.empty() || remote[0] == '-') {
    return ReportError(ctx, kProgram, "the remote must be a repository URL or path");
  }
  const std::string name = givenName.empty() ? hostName() : givenName;
  if (Error err = CheckDeviceName(name)) return ReportError(ctx, kProgram, err.message());

  const SyncFolder folder = SyncFolderFor(ctx.env);
  auto existing = platform::ReadFileIfThere(folder.state());
  if (existing.ok() && existing.value) {
    return ReportError(ctx, kProgram,
                       "this machine is set up already (" + folder.state() +
                           "); to start over, move " + folder.dir + " away first");
  }
  auto git = Git::Find(ctx.env, terminal);
  if (!git.ok()) return NoGit(ctx, git.err);
  // The configuration home and kavo's folder in it, as kavo makes them.
  const std::string kavoDir = config::ConfigDirectoryFor("kavo", ctx.env);
  // mkdir makes one level only, so the parent comes first: for /home/u/.config/kavo,
  // /home/u/.config and then the folder itself.
  for (const std::string& dir : {kavoDir.substr(0, kavoDir.rfind('/')), kavoDir}) {
    if (Error err = makeFolder(dir, 0755)) return ReportError(ctx, kProgram, err.message());
  }
  // The clone holds every entry as text: for this user only.
  if (Error err = makeFolder(folder.dir, 0700)) return ReportError(ctx, kProgram, err.message());
  // The lock file lies in the folder just made, and the lock is held until runInit returns.
  auto lock = FolderLock::Take(folder);
  if (!lock.ok()) return ReportError(ctx, kProgram, lock.err.message());
  struct stat st {};
  if (::lstat(folder.repo().c_str(), &st) == 0) {
    return ReportError(ctx, kProgram,
                       folder.repo() +
                           " exists already (left by an init that failed?); remove "
                           "it and run kavo-sync init again");
  }
  auto cloned = git.value.runHere({"clone", "-q", "--", remote, folder.repo()});
  if (!cloned.ok()) return ReportError(ctx, kProgram, cloned.err.message());
  if (!cloned.value.ok()) {
    return ReportError(ctx, kProgram, "cannot clone " + remote + ": " + cloned.value.reason());
  }
  // symbolic-ref names the branch even in a clone without commits, where rev-parse would fail; on
  // a detached HEAD it fails and main is used.
  auto branch = git.value.run(folder.repo(), {"symbolic-ref", "--short", "HEAD"});
  std::string branchName = branch.ok() && branch.value.ok() ? branch.value.out : "main";
  // git ends its output with a newline, which must not get into the saved branch name.
  while (!branchName.empty() && (branchName.back() == '\n' || branchName.back() == ' ')) {
    branchName.pop_back();
  }

  auto id = NewDeviceId();
  if (!id.ok()) return ReportError(ctx, kProgram, id.err.message());
  // The clone of a new repository lacks this folder; one already there is accepted.
  if (Error err = makeFolder(folder.repo() + "/" + kDevicesDir, 0755)) {
    return ReportError(ctx, kProgram, err.message());
  }
  if (Error err = WriteNameFile(NamePath(folder.repo(), id.value), name)) {
    return ReportError(ctx, kProgram, err.message());
  }
  SyncState state;
  state.device = id.value;
  state.name = name;
  state.remote = remote;
  state.branch = branchName.empty() ? "main" : branchName;
  if (Error err = SaveState(folder.state(), state))
    return ReportError(ctx, kProgram, err.message());
  ctx.out << "This machine is " << name << " (" << id.value << "), syncing through " << remote
          << ".\nRun kavo-sync to send the entries here and receive the others.\n";
  return 0;
}

}  // namespace kavo::tools::sync
