#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "tools/sync/git.h"

namespace kavo::tools::sync {

// The local clone kavo-sync keeps and the git commands it runs there.
class Clone {
 public:
  Clone(Git git, std::string dir, std::string branch, std::string deviceId, std::string deviceName)
      : git_(std::move(git)),
        dir_(std::move(dir)),
        branch_(std::move(branch)),
        device_(std::move(deviceId)),
        name_(std::move(deviceName)) {}

  const std::string& dir() const { return dir_; }

  // Clears what a sync that was stopped left in the clone: a lock file of
  // git's (only kavo-sync uses the clone, and it holds its own lock) and a
  // merge not finished.
  [[nodiscard]] platform::Error clearLeftovers();

  // Commits this machine's two files when they changed; true when a commit
  // was made.
  [[nodiscard]] platform::Result<bool> commitOwnFiles(const std::string& message);

  // Puts back what a merge that was stopped left of the other machines'
  // files: anything in the clone that differs from its last commit, but
  // this machine's own two files. Call after commitOwnFiles.
  [[nodiscard]] platform::Error restoreOthers();

  // git fetch; on failure (no network, no such remote) git's reason.
  [[nodiscard]] platform::Error fetch();

  // Merges what fetch brought, when the remote has the branch at all.
  [[nodiscard]] platform::Error merge();

  // True when this clone has commits the remote's branch lacks.
  [[nodiscard]] platform::Result<bool> ahead();

  enum class Pushed { kDone, kRefused, kFailed };
  // Pushes the branch; kRefused when another machine pushed first.
  Pushed push(std::string* reason);

 private:
  // -c settings that give a commit an author when git has none configured:
  // the machine's name.
  std::vector<std::string> identity();
  platform::Result<GitOutput> git(const std::vector<std::string>& args) const {
    return git_.run(dir_, args);
  }
  std::string remoteRef() const { return "refs/remotes/origin/" + branch_; }

  Git git_;
  std::string dir_;
  std::string branch_;
  std::string device_;
  std::string name_;
  bool identityKnown_ = false;
  std::vector<std::string> identity_;
};

}  // namespace kavo::tools::sync
