/*
 * Wraps POSIX file calls so that failures come back as Error values carrying the operation, the
 * path and errno. Reading goes through a single descriptor from open to last byte, and ReadFile is
 * a thin layer over ReadFileIfThere. The functions keep no state between calls; only OpenedPath
 * holds a descriptor, from OpenPath until its destruction.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/syscall.h"

namespace kavo::platform {

Result<std::optional<std::string>> ReadFileIfThere(const std::string& path) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer. It
  // changes nothing for a regular file.
  int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT counts as nothing there; ENOTDIR, from a path that leads through a regular file,
    // stays an error.
    if (errno == ENOENT) return {std::nullopt, Error()};
    return {std::nullopt, SystemError("open", path, errno)};
  }
  struct stat st;
  // Asks the descriptor, not the path, so the file checked is the file read even if the name is
  // changed meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return {std::nullopt, SystemError("stat", path, err)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {std::nullopt, Error::InvalidArgument(path + " is not a regular file")};
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before it delivered anything; try again.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return {std::nullopt, SystemError("read", path, err)};
    }
    // Only 0 means the end; a read may return less than the buffer holds before that.
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(data), Error()};
}

Result<std::string> ReadFile(const std::string& path) {
  Result<std::optional<std::string>> read = ReadFileIfThere(path);
  if (!read.ok()) return {std::string(), read.err};
  // The optional has dropped the errno, so the usual "no such file or directory" is built again
  // here.
  if (!read.value) return {std::string(), SystemError("open", path, ENOENT)};
  return {std::move(*read.value), Error()};
}

Result<bool> IsDirectory(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return {S_ISDIR(st.st_mode), Error()};
  // ENOTDIR means that a parent in the path is a file, so no directory can be there. PathExists
  // treats the same case as an error.
  if (errno == ENOENT || errno == ENOTDIR) return {false, Error()};
  return {false, SystemError("stat", path, errno)};
}

Error MakeDirectory(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return SystemError("mkdir", path, errno);
  return Error();
}

Result<bool> PathExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return {true, Error()};
  if (errno == ENOENT) return {false, Error()};
  return {false, SystemError("stat", path, errno)};
}

Error RenamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return SystemError("rename", from, errno);
  return Error();
}

Error LinkPath(const std::string& from, const std::string& to) {
  // Names the new path, while RenamePath names the old one.
  if (::link(from.c_str(), to.c_str()) != 0) return SystemError("link", to, errno);
  return Error();
}

Error RemovePath(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return SystemError("remove", path, errno);
  return Error();
}

Error SyncDirectory(const std::string& dir) {
  int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", dir, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return SystemError("sync", dir, err);
  return Error();
}

// Takes ownership of the descriptor given to the constructor, which is why copying is deleted.
OpenedPath::~OpenedPath() { ::close(fd_); }

Result<bool> OpenedPath::IsDirectory() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {false, SystemError("stat", path_, errno)};
  return {S_ISDIR(st.st_mode), Error()};
}

Result<std::unique_ptr<OpenedPath>> OpenPath(const std::string& path) {
  // O_PATH: asking what a path is needs no permission on the target itself.
  int fd = OpenRetrying(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {nullptr, SystemError("open", path, errno)};
  return {std::make_unique<OpenedPath>(fd, path), Error()};
}

}  // namespace kavo::platform
