#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kavo::platform {

// Whole-file and directory facilities of the operating system. Every
// failure's message names the operation and the path and ends with the
// system's reason, e.g. "mkdir /home/u/.config/kavo: no such file or
// directory".

// Reads the whole content of the file at `path`. On failure the value is
// empty.
[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Makes `data` the whole content of the file at `path`: the file is created
// with permission bits `mode` (less the process umask) when it does not
// exist, and truncated when it does. A failure part-way may leave the file
// truncated or partly written.
[[nodiscard]] Error WriteFile(const std::string& path, std::string_view data, mode_t mode);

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
