#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"

namespace kavo::platform::testing {

// Wraps another FileSystem, counts what its files do, and injects faults:
// a crash at the n-th write or the n-th changing step (that write, or its
// first half when torn, and nothing after it reaches the files), or a
// single failure of one kind of call or of the n-th step. "*base" must
// outlive this object and its files.
//
// Steps are the calls that change what is stored: writes, syncs of files
// and directories, truncates, and the creates, mode changes, renames and
// removes of whole-file replacement.
class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem* base) : base_(base) {}

  Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) override;
  Result<std::unique_ptr<File>> OpenReadOnly(const std::string& path) override;
  size_t PageSize() const override { return base_->PageSize(); }
  Result<std::unique_ptr<File>> Create(const std::string& path, uint32_t mode) override;
  Error Rename(const std::string& from, const std::string& to) override;
  Error RenameNoReplace(const std::string& from, const std::string& to) override;
  Error Remove(const std::string& path) override;
  Error SyncDirectory(const std::string& dir) override;

  struct Counts {
    uint64_t reads = 0, writes = 0, syncs = 0, full_syncs = 0, truncates = 0;
    uint64_t steps = 0;  // every changing call, of any kind
  };
  Counts counts;

  // How much of the write a crash tears off: none of it reaches the file,
  // its first half, or only its first 48 bytes (inside a meta record).
  enum class Tear { kNothing, kHalf, kHead };

  // From the n-th write on (1: the next one), nothing more reaches the
  // files: the n-th write (less what tear lets through) and every later
  // step fail with "injected crash".
  void CrashAtWrite(uint64_t n, Tear tear = Tear::kNothing) {
    crash_at_ = counts.writes + n;
    tear_ = tear;
  }
  // The same, counted in steps of any kind (1: the next step).
  void CrashAtStep(uint64_t n, Tear tear = Tear::kNothing) {
    crash_at_step_ = counts.steps + n;
    tear_ = tear;
  }
  bool crashed() const { return crashed_; }

  // The n-th step from now (1: the next one) fails with "injected failure"
  // and changes nothing; the steps after it go through.
  void FailStep(uint64_t n) { fail_at_step_ = counts.steps + n; }

  // Each set message makes the next call of that kind fail with it, once.
  std::optional<std::string> fail_write, fail_sync, fail_full_sync, fail_truncate, fail_unlock,
      fail_close;
  // Data syncs that still succeed before fail_sync takes effect.
  uint64_t pass_syncs = 0;

 private:
  friend class FaultFile;
  // Counts one step. An error when it must not reach the files: crashed
  // (now or before: "injected crash") or the failing step.
  Error step();

  FileSystem* base_;
  uint64_t crash_at_ = 0;       // 0: no crash armed
  uint64_t crash_at_step_ = 0;  // 0: no crash armed
  uint64_t fail_at_step_ = 0;   // 0: no failure armed
  Tear tear_ = Tear::kNothing;
  bool crashed_ = false;
};

}  // namespace kavo::platform::testing
