#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"

namespace kavo::platform::testing {

// Files in memory that remember what a power cut would keep. Writes and
// length changes are seen at once by reads, but reach the "disk" only when
// the file is synced (data or full sync). Cut() then gives what the disk
// holds: the synced bytes of each file with a random subset of the later
// writes and length changes applied in their order, each one whole, torn
// at a 512-byte sector or not at all, as crash testers model a disk that
// reorders what it has not been told to keep.
//
// One thread at a time. Locks work as in MemFileSystem.
class CrashFileSystem final : public FileSystem {
 public:
  explicit CrashFileSystem(size_t page_size = 4096) : page_size_(page_size) {}

  Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) override;
  Result<std::unique_ptr<File>> OpenReadOnly(const std::string& path) override;
  size_t PageSize() const override { return page_size_; }

  // Makes path hold `data`, synced.
  void SetContents(const std::string& path, std::string data);

  // From the n-th write on (1: the next one), every write, sync and length
  // change fails with "injected crash" and does nothing: the power is gone.
  void CrashAtWrite(uint64_t n) { crash_at_ = writes_ + n; }
  // The same from the n-th data or full sync on (which does not happen).
  void CrashAtSync(uint64_t n) { crash_at_sync_ = syncs_ + n; }
  uint64_t writes() const { return writes_; }
  uint64_t syncs() const { return syncs_; }
  bool crashed() const { return crashed_; }

  // What each file's disk holds after the cut, by path.
  std::map<std::string, std::string> Cut(std::mt19937_64& rng) const;

  // One file's state, shared by its open Files.
  struct Node {
    struct Change {
      bool truncate = false;
      uint64_t offset = 0;  // of a write; the new length of a truncate
      std::string data;
    };
    std::string data;    // what reads see
    std::string synced;  // what the disk is sure to hold
    std::vector<Change> unsynced;
    bool exclusive = false;
    int shared = 0;
  };

 private:
  friend class CrashFile;
  size_t page_size_;
  uint64_t writes_ = 0;
  uint64_t crash_at_ = 0;  // 0: none armed
  uint64_t syncs_ = 0;
  uint64_t crash_at_sync_ = 0;
  bool crashed_ = false;
  std::map<std::string, std::shared_ptr<Node>> files_;
};

}  // namespace kavo::platform::testing
