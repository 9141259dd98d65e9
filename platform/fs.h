#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kavo::platform {

// Whole-file and directory facilities of the operating system. Every
// failure's message names the path; one of a system call also names the
// operation first and ends with the system's reason, e.g. "mkdir
// /home/u/.config/kavo: no such file or directory".

// Reads the whole content of the regular file at `path` (symbolic links
// followed). Anything else there, a directory, a named pipe or a device, is
// refused with "<path> is not a regular file", and opening never waits (for
// a writer to a named pipe, say). On failure the value is empty.
[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// The same, but nothing at `path` (a symbolic link that points nowhere
// included) is no error: the value is then none. Decided by the one open,
// so a file another process makes or removes meanwhile cannot be taken for
// something that cannot be read.
[[nodiscard]] Result<std::optional<std::string>> ReadFileIfThere(const std::string& path);

// Whether `path` names a directory (symbolic links followed). Nothing there,
// or something else, gives false; an error only when the question cannot be
// answered ("stat <path>: permission denied").
[[nodiscard]] Result<bool> IsDirectory(const std::string& path);

// Creates one directory level with permission bits `mode` (less umask); the
// parent must exist.
[[nodiscard]] Error MakeDirectory(const std::string& path, mode_t mode);

// Whether `path` names anything (symbolic links followed); a failure other
// than "no such file" is an error.
[[nodiscard]] Result<bool> PathExists(const std::string& path);

// rename(2): `to` is replaced atomically when it exists.
[[nodiscard]] Error RenamePath(const std::string& from, const std::string& to);

// link(2): a second name `to` for the file `from`; `to` must not exist.
[[nodiscard]] Error LinkPath(const std::string& from, const std::string& to);

// unlink(2); a path that does not exist is no error.
[[nodiscard]] Error RemovePath(const std::string& path);

// Flushes the directory `dir` (its entries: names made, renamed or removed)
// to stable storage.
[[nodiscard]] Error SyncDirectory(const std::string& dir);

// A path opened only to ask questions about what it names; closed when
// destroyed. Opening needs no read permission on the target.
class OpenedPath {
 public:
  explicit OpenedPath(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OpenedPath();
  OpenedPath(const OpenedPath&) = delete;
  OpenedPath& operator=(const OpenedPath&) = delete;

  // Whether the opened path is a directory, or the system's error.
  [[nodiscard]] Result<bool> IsDirectory() const;

 private:
  int fd_;
  std::string path_;
};

// Opens `path` (file or directory, symbolic links followed).
[[nodiscard]] Result<std::unique_ptr<OpenedPath>> OpenPath(const std::string& path);

}  // namespace kavo::platform
