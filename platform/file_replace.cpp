#include "platform/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/syscall.h"

namespace kavo::platform {
namespace {

// As many links in a row as the kernel itself follows.
constexpr int kMaxLinks = 40;

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with every symbolic link at its end followed, also to where
// nothing is yet (a link that points nowhere names the file to create).
Result<std::string> followLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return {at, Error()};
      return {std::string(), SystemError("stat", path, errno)};
    }
    if (!S_ISLNK(st.st_mode)) return {at, Error()};
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n < 0) return {std::string(), SystemError("readlink", path, errno)};
    if (static_cast<size_t>(n) >= buf.size()) {
      return {std::string(), SystemError("readlink", path, ENAMETOOLONG)};
    }
    std::string next(buf.data(), static_cast<size_t>(n));
    at = !next.empty() && next.front() == '/' ? next : directoryOf(at) + "/" + next;
  }
  return {std::string(), SystemError("open", path, ELOOP)};
}

// What the new file takes over from the regular file at target.
struct Existing {
  uint32_t mode;  // permission bits
  uid_t owner;
  gid_t group;
};

// The regular file at target, none when nothing is there, or why it must
// not be replaced.
Result<std::optional<Existing>> existingFile(const std::string& path, const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return {std::nullopt, Error()};
    return {std::nullopt, SystemError("stat", path, errno)};
  }
  if (!S_ISREG(st.st_mode))
    return {std::nullopt, Error::InvalidArgument(path + " is not a regular file")};
  if (::access(target.c_str(), W_OK) != 0) return {std::nullopt, SystemError("open", path, errno)};
  return {Existing{static_cast<uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid}, Error()};
}

Error writeWhole(File& file, std::string_view data, const std::optional<Existing>& old) {
  if (Error err = file.WriteAt(0, data); !err.ok()) return err;
  if (old) {
    if (Error err = file.SetMode(old->mode); !err.ok()) return err;
  }
  if (Error err = file.FullSync(); !err.ok()) return err;
  return file.Close();
}

}  // namespace

Error ReplaceFile(FileSystem& fs, const std::string& path, std::string_view data, uint32_t mode) {
  Result<std::string> target = followLinks(path);
  if (!target.ok()) return target.err;
  Result<std::optional<Existing>> old = existingFile(path, target.value);
  if (!old.ok()) return old.err;

  const std::string dir = directoryOf(target.value);
  const std::string name = target.value.substr(target.value.rfind('/') + 1);
  const std::string temp = dir + "/." + name + ".tmp-" + std::to_string(::getpid());
  // Made with the final bits at once when new; an existing file's bits are
  // set exactly afterwards, as the umask would narrow them.
  const uint32_t create_mode = old.value ? 0600 : mode;
  Result<std::unique_ptr<File>> file = fs.Create(temp, create_mode);
  if (!file.ok()) {
    // Left behind by a process of the same number that died mid-way: this
    // process is the only one that uses the name now.
    (void)fs.Remove(temp);
    file = fs.Create(temp, create_mode);
    if (!file.ok()) return file.err;
  }
  Error err = writeWhole(*file.value, data, old.value);
  file.value.reset();
  if (err.ok() && old.value &&
      (old.value->owner != ::geteuid() || old.value->group != ::getegid())) {
    // Best effort, as only root may give a file away: root saving a user's
    // file must not leave it root's. Ownership is no content, so this step
    // bypasses fs.
    (void)::chown(temp.c_str(), old.value->owner, old.value->group);
  }
  if (err.ok()) err = fs.Rename(temp, target.value);
  if (!err.ok()) {
    (void)fs.Remove(temp);  // best effort: the real file is untouched either way
    return err;
  }
  return fs.SyncDirectory(dir);
}

}  // namespace kavo::platform
