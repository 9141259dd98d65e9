// Copies out of a populated mapping give the file's bytes, and a file cut
// short under the mapping makes a copy of what went fail instead of
// killing the process; a fault outside a copy is left to what handled it
// before.
#include "platform/file_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

constexpr size_t kPage = 4096;

class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.File("f");
    for (size_t i = 0; i < 4 * kPage; i++) bytes_ += static_cast<char>('a' + i * 7 % 26);
    auto f = PosixFileSystem()->Open(path_, 0600);
    ASSERT_TRUE(f.ok()) << f.err.message();
    ASSERT_TRUE(f.value->WriteAt(0, bytes_).ok());
    file_ = std::move(f.value);
  }

  // Cuts the file to `length` through a descriptor of its own, as another
  // program would.
  void CutTo(size_t length) {
    const int other = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ftruncate(other, static_cast<off_t>(length)), 0);
    ::close(other);
  }

  testing::TempDir dir_;
  std::string path_;
  std::string bytes_;
  std::unique_ptr<File> file_;
};

TEST_F(FileMappingTest, CopiesTheFilesBytesAndFailsForPagesCutAway) {
  auto m = file_->MapForReading(kPage, 3 * kPage);
  if (!m) GTEST_SKIP() << "this kernel does not populate mappings";
  EXPECT_EQ(m->offset(), kPage);
  EXPECT_TRUE(m->covers(kPage, 3 * kPage));
  EXPECT_FALSE(m->covers(0, 1));
  EXPECT_FALSE(m->covers(4 * kPage - 1, 2));

  std::string got(700, '\0');
  ASSERT_TRUE(m->CopyOut(2 * kPage + 100, got.data(), got.size()));
  EXPECT_EQ(got, bytes_.substr(2 * kPage + 100, 700));

  CutTo(2 * kPage + 10);
  // Bytes still in the file read as before; a copy reaching a page that
  // went fails, also when it starts in one that stayed.
  ASSERT_TRUE(m->CopyOut(kPage, got.data(), got.size()));
  EXPECT_EQ(got, bytes_.substr(kPage, 700));
  EXPECT_FALSE(m->CopyOut(3 * kPage, got.data(), 16));
  EXPECT_FALSE(m->CopyOut(3 * kPage - 8, got.data(), 16));
  // The guard stays usable after a fault.
  ASSERT_TRUE(m->CopyOut(kPage + 1, got.data(), 5));
  EXPECT_EQ(got.substr(0, 5), bytes_.substr(kPage + 1, 5));
}

// A copy of only the used start: what `used` says, never more than asked,
// the rest of dst untouched; a page cut away fails it as it fails CopyOut.
TEST_F(FileMappingTest, CopiesOnlyWhatIsUsed) {
  auto m = file_->MapForReading(0, 4 * kPage);
  if (!m) GTEST_SKIP() << "this kernel does not populate mappings";
  struct Case {
    FileMapping::UsedBytes used;
    size_t want;
  };
  const Case cases[] = {
      {[](const char*, size_t) -> size_t { return 100; }, 100},
      {[](const char* src, size_t) -> size_t { return static_cast<unsigned char>(src[0]); },
       static_cast<unsigned char>(bytes_[kPage])},
      {[](const char*, size_t n) -> size_t { return n + 1; }, kPage},  // never past n
      {nullptr, kPage},
  };
  for (const Case& c : cases) {
    std::string got(kPage + 10, '#');
    const auto copied = m->CopyOutUsed(kPage, got.data(), kPage, c.used);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, c.want);
    EXPECT_EQ(got.substr(0, c.want), bytes_.substr(kPage, c.want));
    EXPECT_EQ(got.substr(c.want), std::string(got.size() - c.want, '#'));
  }
  CutTo(2 * kPage);
  std::string got(kPage, '#');
  EXPECT_FALSE(m->CopyOutUsed(3 * kPage, got.data(), kPage, cases[0].used).has_value());
  // A fault inside `used` itself, reading the page that went.
  EXPECT_FALSE(m->CopyOutUsed(2 * kPage, got.data(), 2 * kPage, [](const char* src, size_t n) {
                  return static_cast<size_t>(static_cast<unsigned char>(src[n - 1]));
                }).has_value());
}

// Ended as it would be without the guard: by SIGBUS, or by the report of
// a sanitizer whose handler was in place before.
TEST_F(FileMappingTest, AFaultOutsideACopyStillEndsTheProcess) {
  EXPECT_DEATH(
      {
        // A mapping alive, so its handler is in place, and a lost page
        // touched through another mapping, not in a copy.
        auto m = file_->MapForReading(0, 4 * kPage);
        const int fd = ::open(path_.c_str(), O_RDONLY);
        void* other = ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (other != MAP_FAILED) {
          CutTo(kPage);
          (void)static_cast<const volatile char*>(other)[3 * kPage];
        }
        std::exit(0);  // survived: the test fails
      },
      "");
}

}  // namespace
}  // namespace kavo::platform
