/*
 * Passes calls on to a wrapped file system, and decides before each changing one whether it may go
 * through. Files opened here hold a pointer back to the FaultFileSystem, so counters, armed faults
 * and the crash flag are shared by all handles, including those opened after a crash. Changing
 * calls go through step(), which counts them and refuses them once crashed. One-shot messages are
 * taken separately, per kind of call. Reads, locks and closes are not steps and still reach the
 * base after a crash.
 */
#include "platform/testing/fault_file_system.h"

#include <algorithm>

namespace kavo::platform::testing {
namespace {

// Empties the slot as it reports it, so the call after the failing one goes through.
Error TakeFailure(std::optional<std::string>* slot) {
  if (!*slot) return Error();
  Error err = Error::IO(**slot);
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
    // Taken before step(), so a write failed this way adds to writes but not to steps; syncs and
    // truncates do it the other way round.
    if (Error err = TakeFailure(&fs_->fail_write); !err.ok()) return err;
    // Remembered so that only the write that sets off the crash can be torn; later ones leave
    // nothing.
    const bool was_crashed = fs_->crashed_;
    if (fs_->crash_at_ != 0 && fs_->counts.writes >= fs_->crash_at_) fs_->crashed_ = true;
    if (Error err = fs_->step(); !err.ok()) {
      if (fs_->crashed_ && !was_crashed) {
        // Of 4096 bytes, kHalf lets 2048 through and kHead 48; a write of 30 bytes passes kHead
        // whole.
        size_t through = fs_->tear_ == FaultFileSystem::Tear::kHalf ? data.size() / 2
                         : fs_->tear_ == FaultFileSystem::Tear::kHead
                             ? std::min<size_t>(48, data.size())
                             : 0;
        if (through > 0) (void)base_->WriteAt(offset, data.substr(0, through));
      }
      return err;
    }
    return base_->WriteAt(offset, data);
  }

  Error Sync() override {
    fs_->counts.syncs++;
    if (Error err = fs_->step(); !err.ok()) return err;
    // With fail_sync set and pass_syncs at 2, two syncs succeed and the third fails. Without a
    // message set, the allowance is not used up.
    if (fs_->fail_sync && fs_->pass_syncs > 0) {
      fs_->pass_syncs--;
    } else if (Error err = TakeFailure(&fs_->fail_sync); !err.ok()) {
      return err;
    }
    return base_->Sync();
  }

  Error FullSync() override {
    fs_->counts.full_syncs++;
    if (Error err = fs_->step(); !err.ok()) return err;
    if (Error err = TakeFailure(&fs_->fail_full_sync); !err.ok()) return err;
    return base_->FullSync();
  }

  Error Truncate(uint64_t length) override {
    fs_->counts.truncates++;
    if (Error err = fs_->step(); !err.ok()) return err;
    if (Error err = TakeFailure(&fs_->fail_truncate); !err.ok()) return err;
    return base_->Truncate(length);
  }

  Result<uint64_t> Size() override { return base_->Size(); }
  Result<FileIdentity> Identity() override { return base_->Identity(); }
  Result<bool> TryLock(bool exclusive) override { return base_->TryLock(exclusive); }
  Result<bool> NamedBy(const std::string& path) override { return base_->NamedBy(path); }

  Error Unlock() override {
    // The base is not called, so its lock stays as it was.
    if (Error err = TakeFailure(&fs_->fail_unlock); !err.ok()) return err;
    return base_->Unlock();
  }

  Error Close() override {
    Error injected = TakeFailure(&fs_->fail_close);
    // The base is closed even when a failure is injected, and the injected error wins over the
    // base's own.
    Error err = base_->Close();
    return injected.ok() ? err : injected;
  }

  Error SetMode(uint32_t mode) override {
    if (Error err = fs_->step(); !err.ok()) return err;
    return base_->SetMode(mode);
  }

 private:
  FaultFileSystem* fs_;
  std::unique_ptr<File> base_;
};

// Refused steps count too. A crash is tested with >= and lasts; a single failure matches one count
// and disarms itself: FailStep(2) after 7 steps fails the ninth, and the tenth goes through.
Error FaultFileSystem::step() {
  counts.steps++;
  if (crash_at_step_ != 0 && counts.steps >= crash_at_step_) crashed_ = true;
  if (crashed_) return Error::IO("injected crash");
  if (counts.steps == fail_at_step_) {
    fail_at_step_ = 0;
    return Error::IO("injected failure");
  }
  return Error();
}

Result<std::unique_ptr<File>> FaultFileSystem::Open(const std::string& path, uint32_t mode) {
  auto f = base_->Open(path, mode);
  if (!f.ok()) return f;
  return Result<std::unique_ptr<File>>{std::make_unique<FaultFile>(this, std::move(f.value)), {}};
}

Result<std::unique_ptr<File>> FaultFileSystem::OpenReadOnly(const std::string& path) {
  auto f = base_->OpenReadOnly(path);
  if (!f.ok()) return f;
  return Result<std::unique_ptr<File>>{std::make_unique<FaultFile>(this, std::move(f.value)), {}};
}

Result<std::unique_ptr<File>> FaultFileSystem::Create(const std::string& path, uint32_t mode) {
  // Asked before the base, so a refused create makes no file.
  if (Error err = step(); !err.ok()) return Result<std::unique_ptr<File>>{nullptr, err};
  auto f = base_->Create(path, mode);
  if (!f.ok()) return f;
  return Result<std::unique_ptr<File>>{std::make_unique<FaultFile>(this, std::move(f.value)), {}};
}

Error FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Error err = step(); !err.ok()) return err;
  return base_->Rename(from, to);
}

Error FaultFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (Error err = step(); !err.ok()) return err;
  return base_->RenameNoReplace(from, to);
}

Error FaultFileSystem::Remove(const std::string& path) {
  if (Error err = step(); !err.ok()) return err;
  return base_->Remove(path);
}

Error FaultFileSystem::SyncDirectory(const std::string& dir) {
  // Counts as a step but not in counts.syncs, so fail_sync and pass_syncs do not apply to
  // directories.
  if (Error err = step(); !err.ok()) return err;
  return base_->SyncDirectory(dir);
}

}  // namespace kavo::platform::testing
