#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    umask(0);  // so the permission bits asked for are the bits we get
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(FsTest, WriteCreatesWithModeAndTruncatesOnRewrite) {
  std::string f = path("a.toml");
  ASSERT_TRUE(WriteFile(f, "first, longer text\n", 0644).ok());
  EXPECT_EQ(modeOf(f), 0644u);
  ASSERT_TRUE(WriteFile(f, "short", 0600).ok());
  EXPECT_EQ(modeOf(f), 0644u) << "an existing file keeps its bits";
  auto r = ReadFile(f);
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.value, "short");
  ASSERT_TRUE(WriteFile(f, "", 0644).ok());
  EXPECT_EQ(ReadFile(f).value, "");
}

TEST_F(FsTest, ReadKeepsEveryByte) {
  std::string data("a\0b\r\n\xff", 6);
  data += std::string(200000, 'x');  // longer than one read
  ASSERT_TRUE(WriteFile(path("bin"), data, 0644).ok());
  EXPECT_EQ(ReadFile(path("bin")).value, data);
}

TEST_F(FsTest, ErrorsNameOperationAndPath) {
  auto missing = ReadFile(path("none"));
  EXPECT_EQ(missing.err.message(), "open " + path("none") + ": no such file or directory");
  EXPECT_EQ(missing.value, "");

  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  EXPECT_EQ(ReadFile(path("d")).err.message(), "read " + path("d") + ": is a directory");
  EXPECT_EQ(WriteFile(path("d"), "x", 0644).message(), "open " + path("d") + ": is a directory");
  EXPECT_EQ(MakeDirectory(path("d"), 0755).message(), "mkdir " + path("d") + ": file exists");
  EXPECT_EQ(MakeDirectory(path("x/y"), 0755).message(),
            "mkdir " + path("x/y") + ": no such file or directory");
  EXPECT_EQ(OpenPath(path("none")).err.message(),
            "open " + path("none") + ": no such file or directory");
}

TEST_F(FsTest, MakeDirectoryUsesModeAndOpenPathTellsDirectories) {
  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  EXPECT_EQ(modeOf(path("d")), 0755u);
  ASSERT_TRUE(WriteFile(path("f"), "x", 0644).ok());

  auto d = OpenPath(path("d"));
  ASSERT_TRUE(d.ok());
  auto isDir = d.value->IsDirectory();
  ASSERT_TRUE(isDir.ok());
  EXPECT_TRUE(isDir.value);

  auto f = OpenPath(path("f"));
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f.value->IsDirectory().value);
}

}  // namespace
}  // namespace kavo::platform
