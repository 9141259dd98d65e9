/*
 * Implements files as byte strings kept in nodes, one node per path in the file system's map.
 * Opening a path hands a MemFile a shared pointer to its node, so reads, writes, size changes and
 * lock counts act directly on state that other opens of the path also see. Closing drops only that
 * pointer; while the map keeps the node, the contents outlast every open file. Nothing here takes
 * a mutex, so callers on several threads must serialise their use.
 */
#include "platform/file_memory.h"

#include <algorithm>
#include <cstring>

namespace kavo::platform {
namespace {

class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<MemFileSystem::Node> node, std::string path, uint64_t max_size,
          bool read_only = false)
      : node_(std::move(node)),
        path_(std::move(path)),
        max_size_(max_size),
        read_only_(read_only) {}
  ~MemFile() override { release(); }

  Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
    if (!node_) return Result<size_t>{0, closed("read")};
    const std::string& d = node_->data;
    // Reading at or past the end succeeds with zero bytes. Before it, the count is clipped: 10
    // bytes stored, offset 8 and a buffer of 4 give n = 2.
    if (offset >= d.size()) return Result<size_t>{0, {}};
    size_t n = std::min<uint64_t>(buf.size(), d.size() - offset);
    std::memcpy(buf.data(), d.data() + offset, n);
    return Result<size_t>{n, {}};
  }

  Error WriteAt(uint64_t offset, std::string_view data) override {
    if (!node_) return closed("write");
    if (read_only_) return notWritable("write");
    // Subtracting instead of adding keeps a huge offset from wrapping round; the first test
    // ensures the subtraction cannot go below zero.
    if (offset > max_size_ || data.size() > max_size_ - offset) return full("write");
    std::string& d = node_->data;
    // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file make it
    // 8 long, with bytes 4 and 5 zero.
    if (offset + data.size() > d.size()) d.resize(offset + data.size(), '\0');
    std::memcpy(d.data() + offset, data.data(), data.size());
    return Error();
  }

  Error Sync() override { return node_ ? Error() : Error("file already closed"); }
  Error FullSync() override { return node_ ? Error() : closed("sync"); }

  Error Truncate(uint64_t length) override {
    if (!node_) return closed("truncate");
    if (read_only_) return notWritable("truncate");
    if (length > max_size_) return full("truncate");
    node_->data.resize(length, '\0');
    return Error();
  }

  Result<uint64_t> Size() override {
    if (!node_) return Result<uint64_t>{0, closed("stat")};
    return Result<uint64_t>{node_->data.size(), {}};
  }

  // One node is one file: its address serves as the inode.
  Result<FileIdentity> Identity() override {
    if (!node_) return {FileIdentity{}, closed("stat")};
    return {FileIdentity{0, reinterpret_cast<uintptr_t>(node_.get())}, {}};
  }

  Result<bool> TryLock(bool exclusive) override {
    if (!node_) return Result<bool>{false, Error::IO("bad file descriptor")};
    // This file's own lock goes first, or its own shared count would block a change to exclusive.
    // A refused change therefore leaves it holding no lock.
    unlock();
    if (node_->exclusive || (exclusive && node_->shared > 0)) return Result<bool>{false, {}};
    if (exclusive) {
      node_->exclusive = true;
    } else {
      node_->shared++;
    }
    lock_ = exclusive ? 2 : 1;
    return Result<bool>{true, {}};
  }

  Error Unlock() override {
    if (!node_) return Error::IO("bad file descriptor");
    unlock();
    return Error();
  }

  Error Close() override {
    if (!node_) return closed("close");
    release();
    return Error();
  }

 private:
  Error closed(std::string_view op) const {
    return Error::IO(std::string(op) + " " + path_ + ": file already closed");
  }
  Error notWritable(std::string_view op) const {
    return Error::IO(std::string(op) + " " + path_ + ": bad file descriptor");
  }
  Error full(std::string_view op) const {
    return Error::IO(std::string(op) + " " + path_ + ": no space left on device");
  }
  // Needs a non-null node_. Clearing lock_ makes a repeated call harmless, so the shared count
  // drops once per lock held.
  void unlock() {
    if (lock_ == 2) node_->exclusive = false;
    if (lock_ == 1) node_->shared--;
    lock_ = 0;
  }
  void release() {
    if (!node_) return;
    // Must come before the reset, since the lock state lives in the node.
    unlock();
    node_.reset();
  }

  // Null once closed, which the operations test first.
  std::shared_ptr<MemFileSystem::Node> node_;
  std::string path_;
  uint64_t max_size_;
  bool read_only_;
  int lock_ = 0;  // 0 none, 1 shared, 2 exclusive
};

}  // namespace

Result<std::unique_ptr<File>> MemFileSystem::Open(const std::string& path, uint32_t) {
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  return Result<std::unique_ptr<File>>{std::make_unique<MemFile>(node, path, max_size_), {}};
}

Result<std::unique_ptr<File>> MemFileSystem::OpenReadOnly(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    return {nullptr, Error::NotFound("open " + path + ": no such file or directory")};
  }
  return {std::make_unique<MemFile>(it->second, path, max_size_, true), {}};
}

std::string MemFileSystem::Contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::string() : it->second->data;
}

void MemFileSystem::SetContents(const std::string& path, std::string data) {
  // An existing node is changed in place, so files already open on the path see the new bytes;
  // max_size_ is not checked here.
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  node->data = std::move(data);
}

}  // namespace kavo::platform
