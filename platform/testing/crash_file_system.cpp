/*
 * Keeps files in memory in two states: the bytes reads see, and the bytes known to be on disk,
 * with the changes made since in a list between them. Handles opened on one path share one node,
 * so a write through one is read at once through the other. A sync copies the first state over the
 * second and empties the list. Cut starts from the synced bytes and replays the list with random
 * losses. The crash flag lives in the file system, so once set it stops changes through every
 * handle, while reads go on.
 */
#include "platform/testing/crash_file_system.h"

#include <algorithm>
#include <cstring>

namespace kavo::platform::testing {
namespace {

constexpr size_t kSector = 512;

// Only the first `through` bytes of a write land; a truncate ignores it. A gap before the write is
// filled with zeros: 10 bytes at 150 in a file of 100 give 160, with 100..149 zero.
void Apply(std::string& d, const CrashFileSystem::Node::Change& c, size_t through) {
  if (c.truncate) {
    d.resize(c.offset, '\0');
    return;
  }
  if (d.size() < c.offset + through) d.resize(c.offset + through, '\0');
  std::memcpy(d.data() + c.offset, c.data.data(), through);
}

}  // namespace

class CrashFile final : public File {
 public:
  CrashFile(CrashFileSystem* fs, std::shared_ptr<CrashFileSystem::Node> node,
            bool read_only = false)
      : fs_(fs), node_(std::move(node)), read_only_(read_only) {}
  ~CrashFile() override { unlock(); }

  Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
    const std::string& d = node_->data;
    if (offset >= d.size()) return {0, {}};
    const size_t n = std::min<uint64_t>(buf.size(), d.size() - offset);
    std::memcpy(buf.data(), d.data() + offset, n);
    return {n, {}};
  }

  Error WriteAt(uint64_t offset, std::string_view data) override {
    if (read_only_) return Error::IO("write: bad file descriptor");
    fs_->writes_++;
    // The count goes up first: after 5 writes, CrashAtWrite(1) arms 6, and the sixth write is
    // refused before it touches the node.
    if (fs_->crash_at_ != 0 && fs_->writes_ >= fs_->crash_at_) fs_->crashed_ = true;
    if (fs_->crashed_) return Error::IO("injected crash");
    CrashFileSystem::Node::Change c{false, offset, std::string(data)};
    Apply(node_->data, c, data.size());
    node_->unsynced.push_back(std::move(c));
    return Error();
  }

  Error Sync() override { return sync(); }
  Error FullSync() override { return sync(); }

  Error Truncate(uint64_t length) override {
    if (read_only_) return Error::IO("truncate: bad file descriptor");
    if (fs_->crashed_) return Error::IO("injected crash");
    CrashFileSystem::Node::Change c{true, length, {}};
    Apply(node_->data, c, 0);
    node_->unsynced.push_back(std::move(c));
    return Error();
  }

  Result<uint64_t> Size() override { return {node_->data.size(), {}}; }

  Result<FileIdentity> Identity() override {
    return {FileIdentity{1, reinterpret_cast<uintptr_t>(node_.get())}, {}};
  }

  Result<bool> TryLock(bool exclusive) override {
    // Its own lock goes first, or a shared holder would block itself when asking for exclusive. If
    // another handle then refuses it, this one is left with no lock.
    unlock();
    if (node_->exclusive || (exclusive && node_->shared > 0)) return {false, {}};
    if (exclusive) {
      node_->exclusive = true;
    } else {
      node_->shared++;
    }
    lock_ = exclusive ? 2 : 1;
    return {true, {}};
  }

  Error Unlock() override {
    unlock();
    return Error();
  }

  Error Close() override {
    unlock();
    return Error();
  }

 private:
  Error sync() {
    fs_->syncs_++;
    if (fs_->crash_at_sync_ != 0 && fs_->syncs_ >= fs_->crash_at_sync_) fs_->crashed_ = true;
    if (fs_->crashed_) return Error::IO("injected crash");
    // A refused sync returns above, so the pending changes stay for Cut to draw from.
    node_->synced = node_->data;
    node_->unsynced.clear();
    return Error();
  }
  void unlock() {
    if (lock_ == 2) node_->exclusive = false;
    if (lock_ == 1) node_->shared--;
    // Reset so that the destructor after Close does not release a second time.
    lock_ = 0;
  }

  CrashFileSystem* fs_;
  std::shared_ptr<CrashFileSystem::Node> node_;
  bool read_only_;
  int lock_ = 0;  // 0 none, 1 shared, 2 exclusive
};

Result<std::unique_ptr<File>> CrashFileSystem::Open(const std::string& path, uint32_t) {
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  return {std::make_unique<CrashFile>(this, node), {}};
}

Result<std::unique_ptr<File>> CrashFileSystem::OpenReadOnly(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    return {nullptr, Error::NotFound("open " + path + ": no such file or directory")};
  }
  return {std::make_unique<CrashFile>(this, it->second, true), {}};
}

void CrashFileSystem::SetContents(const std::string& path, std::string data) {
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();
  node->synced = data;
  node->data = std::move(data);
  node->unsynced.clear();
}

std::map<std::string, std::string> CrashFileSystem::Cut(std::mt19937_64& rng) const {
  std::map<std::string, std::string> disks;
  for (const auto& [path, node] : files_) {
    std::string d = node->synced;
    for (const Node::Change& c : node->unsynced) {
      switch (rng() % 3) {
        case 0:
          break;  // lost
        case 1:
          Apply(d, c, c.data.size());
          break;
        default: {
          // A truncate cannot be torn, so this draw loses it too.
          if (c.truncate) break;
          const size_t sectors = (c.data.size() + kSector - 1) / kSector;
          // Sectors count from the start of the write: 1300 bytes make 3, and the draw of 0..3
          // keeps 0, 512, 1024 or all 1300.
          Apply(d, c, std::min(c.data.size(), rng() % (sectors + 1) * kSector));
        }
      }
    }
    disks[path] = std::move(d);
  }
  return disks;
}

}  // namespace kavo::platform::testing
