#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/file.h"

namespace kavo::platform {

// Files held in memory, for tests and the fuzz targets. Files of one
// MemFileSystem that share a path share their contents and locks, as
// separate opens of one file do: an exclusive lock taken through one File
// blocks TryLock through another until Unlock or Close. Syncs do nothing.
class MemFileSystem final : public FileSystem {
 public:
  // Files cannot grow beyond max_size bytes: such writes and length
  // changes fail with "no space left on device".
  explicit MemFileSystem(size_t page_size = 4096, uint64_t max_size = uint64_t{1} << 32)
      : page_size_(page_size), max_size_(max_size) {}

  Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) override;
  // An existing file, whose writes fail with "bad file descriptor".
  Result<std::unique_ptr<File>> OpenReadOnly(const std::string& path) override;
  size_t PageSize() const override { return page_size_; }

  // The bytes of path; empty when it does not exist.
  std::string Contents(const std::string& path) const;
  // Replaces the bytes of path, creating it.
  void SetContents(const std::string& path, std::string data);
  uint64_t Size(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? 0 : it->second->data.size();
  }

  struct Node {
    std::string data;
    int shared = 0;          // shared locks held
    bool exclusive = false;  // an exclusive lock is held
  };

 private:
  size_t page_size_;
  uint64_t max_size_;
  std::map<std::string, std::shared_ptr<Node>> files_;
};

}  // namespace kavo::platform
