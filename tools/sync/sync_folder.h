#pragma once

#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/error.h"

namespace kavo::tools::sync {

// kavo-sync's folder beside kavo's settings: <config home>/kavo/sync/,
// holding the clone (repo/), the state file (state), copies of the logs as
// last found good (checked/) and a lock file.
struct SyncFolder {
  std::string dir;
  std::string repo() const { return dir + "/repo"; }
  std::string checked() const { return dir + "/checked"; }
  std::string state() const { return dir + "/state"; }
};
SyncFolder SyncFolderFor(const platform::Env& env);

// An exclusive lock on the folder for the life of the object, so that two
// kavo-sync runs of one machine never share the clone.
class FolderLock {
 public:
  // Errors: "another kavo-sync is running on this machine"; the system's.
  [[nodiscard]] static platform::Result<FolderLock> Take(const SyncFolder& folder);
  FolderLock() = default;  // holds nothing
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  FolderLock(const FolderLock&) = delete;
  ~FolderLock();

 private:
  int fd_ = -1;
};

}  // namespace kavo::tools::sync
