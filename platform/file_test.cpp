/*
 * Runs one set of expectations on two FileSystem implementations, so that code tested on the
 * in-memory one can expect the same of real files. The bool parameter picks the implementation in
 * SetUp, and the tests then go through fs_ and path_ alone. One further test covers error messages
 * and the page size of the POSIX side.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/file_memory.h"
#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

// The same contract, checked on the real files and on the in-memory ones.
class FileContractTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      ASSERT_FALSE(dir_.emplace().path().empty());
      fs_ = PosixFileSystem();
      path_ = dir_->File("f");
    } else {
      fs_ = &mem_;
      path_ = "f";
    }
  }
  // On failure this records the error and returns null, so callers assert the pointer before using
  // it.
  std::unique_ptr<File> Open() {
    auto f = fs_->Open(path_, 0600);
    EXPECT_TRUE(f.ok()) << f.err.message();
    return std::move(f.value);
  }

  MemFileSystem mem_;
  // Not owned: points at mem_ or at what PosixFileSystem() returns.
  FileSystem* fs_ = nullptr;
  std::optional<testing::TempDir> dir_;  // for the real files only
  std::string path_;
};

TEST_P(FileContractTest, PositionedReadWriteLengthAndSyncs) {
  auto f = Open();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size().value, 0u);
  // Writing past the end of an empty file fills the gap: bytes 0 to 3 read as zero and the size is
  // 4 + 4 = 8. The read from offset 2 below therefore gets two zeros and "abcd".
  EXPECT_TRUE(f->WriteAt(4, "abcd").ok());
  EXPECT_EQ(f->Size().value, 8u);
  char buf[16];
  auto got = f->ReadAt(2, buf);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buf, got.value), std::string("\0\0abcd", 6));  // short at the end
  // Starting beyond the end is no error, just nothing read.
  EXPECT_EQ(f->ReadAt(100, buf).value, 0u);
  // Truncate also lengthens, here from 8 to 32 bytes.
  EXPECT_TRUE(f->Truncate(32).ok());
  EXPECT_EQ(f->Size().value, 32u);
  EXPECT_TRUE(f->Sync().ok());
  EXPECT_TRUE(f->FullSync().ok());
  EXPECT_TRUE(f->Close().ok());
  EXPECT_FALSE(f->Close().ok());
  // Opening again never truncates.
  auto again = Open();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Size().value, 32u);
}

TEST_P(FileContractTest, ExclusiveLockBlocksAnotherOpenUntilReleased) {
  // Two opens of one path within one process have to conflict, so the lock must belong to the open
  // file and not to the process.
  auto a = Open();
  auto b = Open();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->TryLock(true).value);
  auto blocked = b->TryLock(true);
  EXPECT_TRUE(blocked.ok());
  EXPECT_FALSE(blocked.value);
  EXPECT_FALSE(b->TryLock(false).value);
  EXPECT_TRUE(a->Unlock().ok());
  EXPECT_TRUE(b->TryLock(false).value);  // shared locks share
  EXPECT_TRUE(a->TryLock(false).value);
  // Going from shared to exclusive fails as long as the other open still shares the lock.
  EXPECT_FALSE(a->TryLock(true).value);
  EXPECT_TRUE(b->Close().ok());  // closing releases
  EXPECT_TRUE(a->TryLock(true).value);
}

INSTANTIATE_TEST_SUITE_P(PosixAndMemory, FileContractTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Posix" : "Memory"; });

TEST(PosixFileTest, ErrorsNameTheOperationAndPath) {
  auto f = PosixFileSystem()->Open("/nonexistent-dir-kavo/x", 0600);
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.value, nullptr);
  EXPECT_EQ(f.err.message(), "open /nonexistent-dir-kavo/x: no such file or directory");
  EXPECT_GE(PosixFileSystem()->PageSize(), 4096u);
}

}  // namespace
}  // namespace kavo::platform
