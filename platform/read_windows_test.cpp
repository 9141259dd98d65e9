// Small reads of a real file are served from mapped windows after a while;
// what they return must be what pread would return, whatever happens to
// the file meanwhile.
#include "platform/read_windows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/file.h"
#include "platform/mapped_copy.h"
#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

constexpr uint64_t kPage = 4096;

// The byte a file made by Fill holds at offset, in its version `round`.
char ByteAt(uint64_t offset, int round) {
  return static_cast<char>('a' + (offset / kPage + static_cast<uint64_t>(round)) % 26);
}

class ReadWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("f");
    auto opened = PosixFileSystem()->Open(path_, 0600);
    ASSERT_TRUE(opened.ok()) << opened.err.message();
    file_ = std::move(opened.value);
  }
  // Writes `pages` pages from page `first`, each filled with its ByteAt.
  void Fill(uint64_t first, uint64_t pages, int round) {
    for (uint64_t p = first; p < first + pages; p++) {
      ASSERT_TRUE(file_->WriteAt(p * kPage, std::string(kPage, ByteAt(p * kPage, round))).ok());
    }
  }
  // Reads 100 bytes from the middle of every page in [first, end) and
  // checks them against round; enough reads for windows to be mapped.
  void ExpectPages(uint64_t first, uint64_t end, int round) {
    for (uint64_t p = first; p < end; p++) {
      char buf[100];
      auto got = file_->ReadAt(p * kPage + 1000, buf);
      ASSERT_TRUE(got.ok()) << got.err.message();
      ASSERT_EQ(got.value, sizeof buf) << "page " << p;
      ASSERT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, ByteAt(p * kPage, round)))
          << "page " << p;
    }
  }

  testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<File> file_;
};

TEST_F(ReadWindowsTest, ReadsSeeWritesGrowthAndTheEndOfTheFile) {
  const uint64_t pages = 2 * ReadWindows::kWindowBytes / kPage + 3;  // three windows, one short
  Fill(0, pages, 0);
  ExpectPages(0, pages, 0);
  // Rewritten under mapped windows, then grown past the short one.
  Fill(1, pages - 1, 1);
  Fill(pages, 5, 1);
  ExpectPages(1, pages + 5, 1);
  // Short at the end, as without windows.
  char buf[200];
  auto tail = file_->ReadAt((pages + 5) * kPage - 100, buf);
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(tail.value, 100u);
  // A read across a window's edge.
  const uint64_t edge = ReadWindows::kWindowBytes;
  auto across = file_->ReadAt(edge - 100, buf);
  ASSERT_TRUE(across.ok());
  ASSERT_EQ(across.value, sizeof buf);
  EXPECT_EQ(buf[0], ByteAt(edge - 100, 1));
  EXPECT_EQ(buf[199], ByteAt(edge, 1));
}

TEST_F(ReadWindowsTest, AFileCutShortByAnotherProgramReadsShortInsteadOfCrashing) {
  const uint64_t pages = ReadWindows::kWindowBytes / kPage;
  Fill(0, pages, 0);
  ExpectPages(0, pages, 0);  // the window is mapped now
  // Another descriptor, as another program would, cuts the file to 10 pages.
  const int other = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ftruncate(other, 10 * kPage), 0);
  ::close(other);
  char buf[100];
  auto gone = file_->ReadAt(500 * kPage, buf);
  ASSERT_TRUE(gone.ok()) << gone.err.message();
  EXPECT_EQ(gone.value, 0u);
  ExpectPages(0, 10, 0);
}

TEST(CopyFromMappingTest, CopiesAndReportsPagesThatVanished) {
  testing::TempDir dir;
  const std::string path = dir.File("m");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4 * kPage), 0);
  ASSERT_EQ(::pwrite(fd, "hello", 5, kPage), 5);
  void* mapped = ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const char* data = static_cast<const char*>(mapped);
  char buf[8] = {};
  EXPECT_TRUE(CopyFromMapping(buf, data + kPage, 5));
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_EQ(::ftruncate(fd, kPage), 0);
  EXPECT_FALSE(CopyFromMapping(buf, data + kPage, 5));
  EXPECT_FALSE(CopyFromMapping(buf, data + 3 * kPage, 5));  // and again: the guard is reset
  EXPECT_TRUE(CopyFromMapping(buf, data, 5));
  // A fault outside any copy still ends the process, as it would without
  // the handler.
  EXPECT_DEATH(
      {
        volatile char c = data[2 * kPage];
        (void)c;
      },
      "");
  ::munmap(mapped, 4 * kPage);
  ::close(fd);
}

}  // namespace
}  // namespace kavo::platform
