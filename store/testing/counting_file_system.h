#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file.h"

// Header-only so that both the tests and the benchmarks (which do not link
// the testing library) can count what the store does to its files.
namespace kavo::store::testing {

// What the store did through one CountingFileSystem.
struct FileCounts {
  uint64_t opens = 0;
  uint64_t writes = 0;
  // Meta-page writes: one per committed read-write transaction (the
  // commit's last write, a whole page at page 0 or 1).
  uint64_t commits = 0;
  uint64_t syncs = 0;       // data syncs
  uint64_t full_syncs = 0;  // full syncs after a length change
};

// A FileSystem that passes everything to another one and counts the
// operations that matter for cost: opens, writes, commits and syncs. It can
// also cut the power, in effect: after a given number of commits every
// further write fails, so a test can stop an operation after each of its
// commits in turn and look at what the files hold.
class CountingFileSystem final : public platform::FileSystem {
 public:
  // Wraps `base` (null: the operating system's files), which must outlive
  // this object.
  explicit CountingFileSystem(platform::FileSystem* base = nullptr)
      : base_(base != nullptr ? base : platform::PosixFileSystem()) {}

  platform::Result<std::unique_ptr<platform::File>> Open(const std::string& path,
                                                         uint32_t mode) override {
    ++counts_.opens;
    if (open_delay_.count() > 0) std::this_thread::sleep_for(open_delay_);
    auto opened = base_->Open(path, mode);
    if (!opened.ok()) return opened;
    return {std::make_unique<CountingFile>(std::move(opened.value), this), platform::Error()};
  }
  size_t PageSize() const override { return base_->PageSize(); }

  const FileCounts& counts() const { return counts_; }
  void reset() { counts_ = FileCounts{}; }

  // Makes every open wait this long before it opens (and so before it can
  // lock): widens the gaps between store calls in which another process may
  // take the file.
  void SetOpenDelay(std::chrono::milliseconds delay) { open_delay_ = delay; }

  // From now on, lets `commits` more commits through and fails every write
  // after them with "write: injected failure". Negative: never fail.
  void FailWritesAfterCommits(int64_t commits) {
    limit_ = commits < 0 ? -1 : static_cast<int64_t>(counts_.commits) + commits;
  }

 private:
  class CountingFile final : public platform::File {
   public:
    CountingFile(std::unique_ptr<platform::File> f, CountingFileSystem* fs)
        : f_(std::move(f)), fs_(fs) {}
    platform::Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
      return f_->ReadAt(offset, buf);
    }
    platform::Error WriteAt(uint64_t offset, std::string_view data) override {
      FileCounts& c = fs_->counts_;
      if (fs_->limit_ >= 0 && static_cast<int64_t>(c.commits) >= fs_->limit_) {
        return platform::Error("write: injected failure");
      }
      ++c.writes;
      const size_t page = fs_->PageSize();
      const bool meta = data.size() == page && (offset == 0 || offset == page);
      platform::Error err = f_->WriteAt(offset, data);
      if (meta && err.ok()) ++c.commits;
      return err;
    }
    platform::Error Sync() override {
      ++fs_->counts_.syncs;
      return f_->Sync();
    }
    platform::Error FullSync() override {
      ++fs_->counts_.full_syncs;
      return f_->FullSync();
    }
    platform::Error Truncate(uint64_t length) override { return f_->Truncate(length); }
    platform::Result<uint64_t> Size() override { return f_->Size(); }
    platform::Result<platform::FileIdentity> Identity() override { return f_->Identity(); }
    platform::Result<bool> TryLock(bool exclusive) override { return f_->TryLock(exclusive); }
    platform::Error Unlock() override { return f_->Unlock(); }
    platform::Error Close() override { return f_->Close(); }

   private:
    std::unique_ptr<platform::File> f_;
    CountingFileSystem* fs_;
  };

  platform::FileSystem* base_;
  FileCounts counts_;
  int64_t limit_ = -1;
  std::chrono::milliseconds open_delay_{0};
};

}  // namespace kavo::store::testing
