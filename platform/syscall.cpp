/*
 * Turns errno values into Error objects and opens files despite signal interruptions.
 */
#include "platform/syscall.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace kavo::platform {

std::string SystemReason(int err) {
  std::string text = std::strerror(err);
  // Only an ASCII capital is lowered, by plain arithmetic, so the locale plays no part here.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SystemError(std::string_view op, const std::string& path, int err) {
  std::string msg;
  msg.append(op).append(" ").append(path).append(": ").append(SystemReason(err));
  // ENOENT alone becomes kNotFound; other values, EACCES for one, become kIO.
  return Error(err == ENOENT ? ErrorCode::kNotFound : ErrorCode::kIO, std::move(msg));
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace kavo::platform
