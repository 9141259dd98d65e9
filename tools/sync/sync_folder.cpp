/*
 * Locates kavo-sync's folder under kavo's configuration directory and guards it with flock on a
 * file inside. Take creates the lock file but not the folder, which must exist.
 */
#include "tools/sync/sync_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/config.h"

namespace kavo::tools::sync {

SyncFolder SyncFolderFor(const platform::Env& env) {
  return SyncFolder{config::ConfigDirectoryFor("kavo", env) + "/sync"};
}

platform::Result<FolderLock> FolderLock::Take(const SyncFolder& folder) {
  FolderLock lock;
  const std::string path = folder.dir + "/lock";
  lock.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock.fd_ < 0) {
    return {FolderLock(), platform::Error(path + ": " + std::strerror(errno))};
  }
  // LOCK_NB refuses a second run at once instead of waiting; returning destroys `lock`, which
  // closes the descriptor.
  if (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
    return {FolderLock(), platform::Error::Busy("another kavo-sync is running on this machine")};
  }
  return {std::move(lock), platform::Error()};
}

FolderLock::~FolderLock() {
  // Closing releases the flock; a moved-from object holds -1.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kavo::tools::sync
