#include "platform/testing/fault_file_system.h"

#include <algorithm>

namespace kavo::platform::testing {
namespace {

Error TakeFailure(std::optional<std::string>* slot) {
  if (!*slot) return Error();
  Error err(**slot);
  slot->reset();
  return err;
}

}  // namespace

class FaultFile final : public File {
 public:
  FaultFile(FaultFileSystem* fs, std::unique_ptr<File> base) : fs_(fs), base_(std::move(base)) {}

  Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
    fs_->counts.reads++;
    return base_->ReadAt(offset, buf);
  }

  Error WriteAt(uint64_t offset, std::string_view data) override {
    fs_->counts.writes++;
    if (Error err = TakeFailure(&fs_->fail_write); !err.ok()) return err;
    if (fs_->crashed_) return Error("injected crash");
    if (fs_->crash_at_ != 0 && fs_->counts.writes >= fs_->crash_at_) {
      fs_->crashed_ = true;
      size_t through = fs_->tear_ == FaultFileSystem::Tear::kHalf ? data.size() / 2
                       : fs_->tear_ == FaultFileSystem::Tear::kHead
                           ? std::min<size_t>(48, data.size())
                           : 0;
      if (through > 0) (void)base_->WriteAt(offset, data.substr(0, through));
      return Error("injected crash");
    }
    return base_->WriteAt(offset, data);
  }

  Error Sync() override {
    fs_->counts.syncs++;
    if (fs_->crashed_) return Error("injected crash");
    if (fs_->fail_sync && fs_->pass_syncs > 0) {
      fs_->pass_syncs--;
    } else if (Error err = TakeFailure(&fs_->fail_sync); !err.ok()) {
      return err;
    }
    return base_->Sync();
  }

  Error FullSync() override {
    fs_->counts.full_syncs++;
    if (fs_->crashed_) return Error("injected crash");
    if (Error err = TakeFailure(&fs_->fail_full_sync); !err.ok()) return err;
    return base_->FullSync();
  }

  Error Truncate(uint64_t length) override {
    fs_->counts.truncates++;
    if (fs_->crashed_) return Error("injected crash");
    if (Error err = TakeFailure(&fs_->fail_truncate); !err.ok()) return err;
    return base_->Truncate(length);
  }

  Result<uint64_t> Size() override { return base_->Size(); }
  Result<bool> TryLock(bool exclusive) override { return base_->TryLock(exclusive); }
  Result<bool> NamedBy(const std::string& path) override { return base_->NamedBy(path); }

  Error Unlock() override {
    if (Error err = TakeFailure(&fs_->fail_unlock); !err.ok()) return err;
    return base_->Unlock();
  }

  Error Close() override {
    Error injected = TakeFailure(&fs_->fail_close);
    Error err = base_->Close();
    return injected.ok() ? err : injected;
  }

 private:
  FaultFileSystem* fs_;
  std::unique_ptr<File> base_;
};

Result<std::unique_ptr<File>> FaultFileSystem::Open(const std::string& path, uint32_t mode) {
  auto f = base_->Open(path, mode);
  if (!f.ok()) return f;
  return Result<std::unique_ptr<File>>{std::make_unique<FaultFile>(this, std::move(f.value)), {}};
}

}  // namespace kavo::platform::testing
