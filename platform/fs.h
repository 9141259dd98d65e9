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
