/*
 * Drives git in one machine's clone: repairs what an interrupted run left, commits the machine's
 * own two files, discards other changes, and exchanges commits with the remote. The order matters:
 * restoreOthers resets to HEAD, so own files must be committed before it, and merge() and ahead()
 * see the remote only as the last fetch() left it. Git results have two layers: the outer one
 * fails when git could not be run, the inner one when git itself reported failure.
 */
#include "tools/sync/clone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tools/sync/device_logs.h"

namespace kavo::tools::sync {
namespace {

using platform::Error;

// lstat does not follow links, so a link whose target is gone still counts as there.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Call only after a failure. An error in running git is passed on as it is; otherwise `what` goes
// before git's own reason.
Error failed(const std::string& what, const platform::Result<GitOutput>& r) {
  if (!r.ok()) return r.err;
  return Error(what + ": " + r.value.reason());
}

}  // namespace

// Gives the -c options that fill in a missing name or address, each on its own, and nothing where
// git has one configured. They must come before the subcommand, so callers begin their arguments
// with them. The answer is kept after the first call, even if git could not be run then.
std::vector<std::string> Clone::identity() {
  if (identityKnown_) return identity_;
  identityKnown_ = true;
  auto name = git({"config", "user.name"});
  if (name.ok() &&
      (!name.value.ok() || name.value.out.find_first_not_of(" \n") == std::string::npos)) {
    identity_.insert(identity_.end(), {"-c", "user.name=" + name_});
  }
  auto email = git({"config", "user.email"});
  if (email.ok() &&
      (!email.value.ok() || email.value.out.find_first_not_of(" \n") == std::string::npos)) {
    identity_.insert(identity_.end(), {"-c", "user.email=" + device_ + "@kavo-sync.invalid"});
  }
  return identity_;
}

Error Clone::clearLeftovers() {
  // Every git this clone ran died with the kavo-sync that ran it, and this
  // one holds the folder's lock: a lock file of git's is a leftover.
  std::error_code ec;
  // Locks go first, since a leftover index lock would make the merge --abort below fail. An error
  // in the walk ends it quietly; a failed removal does not, because increment() sets `ec` anew.
  // Git allows no ref name ending in .lock, so no branch is hit.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_ + "/.git", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (p.extension() == ".lock" && it->is_regular_file(ec)) {
      std::filesystem::remove(p, ec);
    }
  }
  // MERGE_HEAD exists only while a merge is unfinished.
  if (exists(dir_ + "/.git/MERGE_HEAD")) {
    auto r = git({"merge", "--abort"});
    if (!r.ok() || !r.value.ok()) return failed("git merge --abort", r);
  }
  return Error();
}

// True means that a commit was made, false without an error that the two files had no changes.
platform::Result<bool> Clone::commitOwnFiles(const std::string& message) {
  const std::string log = std::string(kDevicesDir) + "/" + device_ + ".jsonl";
  const std::string name = std::string(kDevicesDir) + "/" + device_ + ".json";
  auto status = git({"status", "--porcelain", "--", log, name});
  if (!status.ok() || !status.value.ok()) return {false, failed("git status", status)};
  if (status.value.out.empty()) return {false, Error()};
  std::vector<std::string> present;
  for (const std::string& f : {log, name}) {
    // git add fails on a path that matches nothing, for instance when only the log has been
    // written so far.
    if (exists(dir_ + "/" + f)) present.push_back(f);
  }
  std::vector<std::string> add{"add", "--"};
  add.insert(add.end(), present.begin(), present.end());
  auto added = git(add);
  if (!added.ok() || !added.value.ok()) return {false, failed("git add", added)};
  std::vector<std::string> commit = identity();
  commit.insert(commit.end(), {"commit", "-q", "--no-gpg-sign", "-m", message, "--"});
  // With paths given, git commits just these files, whatever else is staged.
  commit.insert(commit.end(), present.begin(), present.end());
  auto done = git(commit);
  if (!done.ok() || !done.value.ok()) return {false, failed("git commit", done)};
  return {true, Error()};
}

Error Clone::restoreOthers() {
  auto status = git({"status", "--porcelain", "--untracked-files=all"});
  if (!status.ok() || !status.value.ok()) return failed("git status", status);
  if (status.value.out.empty()) return Error();
  // The reset restores tracked files and the index but leaves untracked files alone; those are for
  // clean, which needs -d to remove directories too.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"reset", "-q", "--hard", "HEAD"},
        std::vector<std::string>{"clean", "-q", "-f", "-d"}}) {
    auto r = git(args);
    if (!r.ok() || !r.value.ok()) return failed("git " + args[0], r);
  }
  return Error();
}

Error Clone::fetch() {
  auto r = git({"fetch", "-q", "origin"});
  if (!r.ok() || !r.value.ok()) return failed("git fetch", r);
  return Error();
}

Error Clone::merge() {
  auto has = git({"rev-parse", "-q", "--verify", remoteRef()});
  if (!has.ok()) return has.err;
  if (!has.value.ok()) return Error();  // an empty remote: nothing to merge
  // Also fails when the question cannot be answered; the merge then runs and reports its own
  // error.
  auto contained = git({"merge-base", "--is-ancestor", remoteRef(), "HEAD"});
  if (contained.ok() && contained.value.ok()) return Error();  // nothing new
  // Machines that began before any pushed start their own histories; they
  // touch different files, so joining them never conflicts.
  std::vector<std::string> args = identity();
  args.insert(args.end(), {"merge", "-q", "--no-edit", "--no-gpg-sign",
                           "--allow-unrelated-histories", remoteRef()});
  auto r = git(args);
  if (r.ok() && r.value.ok()) return Error();
  (void)git({"merge", "--abort"});
  return failed("git merge", r);
}

platform::Result<bool> Clone::ahead() {
  auto count = git({"rev-list", "--count", remoteRef() + "..HEAD"});
  if (count.ok() && count.value.ok()) {
    // Any digit but 0 means commits to push: "0\n" gives false, "10\n" gives true.
    return {count.value.out.find_first_not_of("0\n") != std::string::npos, Error()};
  }
  // No commit here, or none on the remote yet.
  auto head = git({"rev-parse", "-q", "--verify", "HEAD"});
  if (!head.ok()) return {false, head.err};
  if (!head.value.ok()) return {false, Error()};  // no commit at all
  auto has = git({"rev-parse", "-q", "--verify", remoteRef()});
  if (!has.ok()) return {false, has.err};
  // With commits here and no branch there, everything is still to be pushed. If both exist, the
  // count failed for another reason, and that is the error returned.
  if (!has.value.ok()) return {true, Error()};
  return {false, failed("git rev-list", count)};
}

// `reason` must not be null and is written only when the push did not succeed. kRefused means the
// remote has commits that are missing here, which fetch() and merge() bring in; kFailed is
// everything else.
Clone::Pushed Clone::push(std::string* reason) {
  auto r = git({"push", "--porcelain", "-q", "origin", "HEAD:refs/heads/" + branch_});
  if (!r.ok()) {
    *reason = r.err.message();
    return Pushed::kFailed;
  }
  if (r.value.ok()) return Pushed::kDone;
  *reason = r.value.reason();
  const std::string all = r.value.out + r.value.err;
  // Both streams are searched, as --porcelain puts the ref's status on standard output. Git's
  // "[remote rejected]", which a server's hook can cause, does not contain "[rejected]" and so
  // does not match by that alone.
  if (all.find("[rejected]") != std::string::npos || all.find("fetch first") != std::string::npos ||
      all.find("non-fast-forward") != std::string::npos) {
    return Pushed::kRefused;
  }
  return Pushed::kFailed;
}

}  // namespace kavo::tools::sync
