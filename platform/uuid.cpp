/*
 * Builds a random UUID by filling 16 bytes from the kernel, fixing the version and variant bits,
 * and writing them as hexadecimal text.
 */
#include "platform/uuid.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kavo::platform {

namespace {

// Fills `buf` from the kernel's random source: getrandom, or /dev/urandom
// where the kernel predates it.
bool fillRandom(unsigned char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    // May deliver fewer bytes than asked, so the loop requests the rest.
    const ssize_t n = getrandom(buf + got, len - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Only a missing system call leads to the device file; bytes already read are kept.
    if (n < 0 && errno == ENOSYS) break;
    return false;
  }
  if (got == len) return true;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (got < len) {
    const ssize_t n = read(fd, buf + got, len - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  close(fd);
  return got == len;
}

}  // namespace

Result<std::string> NewUUID() {
  unsigned char b[16];
  if (!fillRandom(b, sizeof b)) {
    return Fail<std::string>(
        Error::IO(std::string("unable to read random bytes: ") + std::strerror(errno)));
  }
  // The mask keeps the four random low bits: 0xe7 becomes 0x47.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0f];
  }
  return Result<std::string>{std::move(out), {}};
}

}  // namespace kavo::platform
