#include "platform/own_names.h"

#include <dirent.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/syscall.h"

namespace kavo::platform {
namespace {

// As many links in a row as the kernel itself follows.
constexpr int kMaxLinks = 40;

// Sticky and writable by all: /tmp and its kind, where anyone may plant a
// name but only its owner may remove it.
bool sharedSticky(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

std::string randomLetters(size_t n) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<unsigned char> bytes(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got < n) {
    // No random source: the clock's nanoseconds still make the name hard to
    // foresee, and O_EXCL keeps a guessed one harmless.
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull;
    for (size_t i = got; i < n; ++i, mix = mix * 6364136223846793005ull + 1442695040888963407ull) {
      bytes[i] = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::string out;
  for (size_t i = 0; i < n; ++i) out += kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return out;
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a scratch name's tail ("", "-<pid>" or "-<pid>.<letters>") is
// one whose maker is gone or done with it.
bool leftByTheDead(const std::string& tail) {
  if (tail.empty() || tail[0] != '-') return false;
  const std::string pid =
      tail.substr(1, tail.find('.') == std::string::npos ? std::string::npos : tail.find('.') - 1);
  if (!allDigits(pid) || pid.size() > 9) return false;
  const pid_t number = static_cast<pid_t>(std::stol(pid));
  // This process writes one file at a time: its own copy is a leftover
  // of a write cut short.
  if (number == ::getpid()) return true;
  return ::kill(number, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<std::string> FollowOwnLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return {at, Error()};
      return {std::string(), SystemError("stat", path, errno)};
    }
    if (!S_ISLNK(st.st_mode)) return {at, Error()};
    const std::string refused = "refusing to write through " + path + ": " + at;
    if (st.st_uid != ::geteuid()) {
      return {std::string(),
              Error::InvalidArgument(refused + " is a symbolic link of another user")};
    }
    struct stat dir;
    if (::stat(DirectoryOf(at).c_str(), &dir) != 0) {
      return {std::string(), SystemError("stat", DirectoryOf(at), errno)};
    }
    if (sharedSticky(dir)) {
      return {std::string(),
              Error::InvalidArgument(refused + " is a symbolic link in a shared sticky directory")};
    }
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n < 0) return {std::string(), SystemError("readlink", path, errno)};
    if (static_cast<size_t>(n) >= buf.size()) {
      return {std::string(), SystemError("readlink", path, ENAMETOOLONG)};
    }
    std::string next(buf.data(), static_cast<size_t>(n));
    at = !next.empty() && next.front() == '/' ? next : DirectoryOf(at) + "/" + next;
  }
  return {std::string(), SystemError("open", path, ELOOP)};
}

std::string ScratchName(const std::string& stem) {
  return stem + "-" + std::to_string(::getpid()) + "." + randomLetters(12);
}

Result<Scratch> CreateScratch(FileSystem& fs, const std::string& stem, uint32_t mode) {
  Error last;
  // A taken name is another writer's (or a plant): a new guess, a few times.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = ScratchName(stem);
    Result<std::unique_ptr<File>> made = fs.Create(name, mode);
    if (made.ok()) return {Scratch{std::move(made.value), std::move(name)}, Error()};
    last = made.err;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) break;  // failed for another reason than the name
  }
  return {Scratch{}, last};
}

void RemoveStaleScratch(const std::string& stem) {
  const std::string dir = DirectoryOf(stem);
  const std::string base = BaseNameOf(stem);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, base.size(), base) != 0) continue;
    if (!leftByTheDead(name.substr(base.size()))) continue;
    stale.push_back(dir + "/" + name);
  }
  ::closedir(d);
  for (const std::string& p : stale) {
    struct stat st;
    // Only the user's own regular files: a link or another's file is left.
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      (void)::unlink(p.c_str());
    }
  }
}

}  // namespace kavo::platform
