#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kavo::platform {
namespace {

// "<op> <path>: <reason>", the reason as the system words it with a
// lower-case first letter, so it reads as one sentence.
Error osError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  std::string msg;
  msg.append(op).append(" ").append(path).append(": ").append(reason);
  return Error(std::move(msg));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::string(), osError("open", path, errno)};
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return {std::string(), osError("read", path, err)};
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(data), Error()};
}

Error WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return osError("open", path, errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return osError("write", path, err);
    }
    done += static_cast<size_t>(n);
  }
  // close can report a deferred write error (NFS, full disk).
  if (::close(fd) != 0 && errno != EINTR) return osError("close", path, errno);
  return Error();
}

Error MakeDirectory(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0) return osError("mkdir", path, errno);
  return Error();
}

OpenedPath::~OpenedPath() { ::close(fd_); }

Result<bool> OpenedPath::IsDirectory() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {false, osError("stat", path_, errno)};
  return {S_ISDIR(st.st_mode), Error()};
}

Result<std::unique_ptr<OpenedPath>> OpenPath(const std::string& path) {
  // O_PATH: asking what a path is needs no permission on the target itself.
  int fd = openRetrying(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {nullptr, osError("open", path, errno)};
  return {std::make_unique<OpenedPath>(fd, path), Error()};
}

}  // namespace kavo::platform
