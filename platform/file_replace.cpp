#include "platform/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/own_names.h"
#include "platform/syscall.h"

namespace kavo::platform {
namespace {

// The permission bits of the regular file of the user's own at target,
// none when nothing is there, or why it must not be replaced.
Result<std::optional<uint32_t>> existingMode(const std::string& path, const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return {std::nullopt, Error()};
    return {std::nullopt, SystemError("stat", path, errno)};
  }
  if (!S_ISREG(st.st_mode))
    return {std::nullopt, Error::InvalidArgument(path + " is not a regular file")};
  if (st.st_uid != ::geteuid()) {
    return {std::nullopt,
            Error::InvalidArgument("refusing to replace " + path + ": it belongs to another user")};
  }
  if (::access(target.c_str(), W_OK) != 0) return {std::nullopt, SystemError("open", path, errno)};
  return {static_cast<uint32_t>(st.st_mode & 0777), Error()};
}

// Writes the scratch copy whole and puts it at target with `place`; the
// scratch file is gone again on any failure.
template <class Place>
Error writeAndPlace(FileSystem& fs, const std::string& target, std::string_view data, uint32_t mode,
                    const std::optional<uint32_t>& exact_mode, Place place) {
  const std::string dir = DirectoryOf(target);
  const std::string stem = dir + "/." + BaseNameOf(target) + ".tmp";
  RemoveStaleScratch(stem);
  // Made with a new file's bits at once (less the umask); an existing
  // file's bits are set exactly afterwards, as the umask would narrow them.
  Result<Scratch> scratch = CreateScratch(fs, stem, exact_mode ? 0600 : mode);
  if (!scratch.ok()) return scratch.err;
  File& file = *scratch.value.file;
  Error err = file.WriteAt(0, data);
  if (err.ok() && exact_mode) err = file.SetMode(*exact_mode);
  if (err.ok()) err = file.FullSync();
  if (err.ok()) err = file.Close();
  scratch.value.file.reset();
  if (err.ok()) err = place(scratch.value.path);
  if (!err.ok()) {
    (void)fs.Remove(scratch.value.path);  // best effort: the real file is untouched either way
    return err;
  }
  return fs.SyncDirectory(dir);
}

}  // namespace

Error ReplaceFile(FileSystem& fs, const std::string& path, std::string_view data, uint32_t mode) {
  Result<std::string> target = FollowOwnLinks(path);
  if (!target.ok()) return target.err;
  Result<std::optional<uint32_t>> old = existingMode(path, target.value);
  if (!old.ok()) return old.err;
  return writeAndPlace(fs, target.value, data, mode, old.value,
                       [&](const std::string& temp) { return fs.Rename(temp, target.value); });
}

Error WriteNewFile(FileSystem& fs, const std::string& path, std::string_view data, uint32_t mode) {
  Result<std::string> target = FollowOwnLinks(path);
  if (!target.ok()) return target.err;
  const Error taken = Error::InvalidArgument(path + " exists already; give a new file name");
  struct stat st;
  if (::lstat(target.value.c_str(), &st) == 0) return taken;
  return writeAndPlace(fs, target.value, data, mode, std::nullopt,
                       [&](const std::string& temp) -> Error {
                         Error err = fs.RenameNoReplace(temp, target.value);
                         return err.code() == ErrorCode::kBusy ? taken : err;
                       });
}

}  // namespace kavo::platform
