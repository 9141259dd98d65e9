/*
 * Exercises the file and directory functions on a fresh temporary directory per test, plus
 * /dev/null as a ready-made device. Links, pipes and plain files are made with direct system calls
 * or spit, so that the functions under test are not needed to set up their own input. Error
 * messages are compared in full, which fixes the operation name, the path and the system's reason.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
  // Permission and special bits only; the file type in st_mode is masked out.
  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  static void spit(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }

  testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(FsTest, ReadKeepsEveryByte) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end.
  std::string data("a\0b\r\n\xff", 6);
  // With the first 6 bytes this makes 200006, against a read buffer of 65536: three full buffers
  // hold 196608, so at least a fourth read is needed for the last 3398.
  data += std::string(200000, 'x');  // longer than one read
  spit(path("bin"), data);
  EXPECT_EQ(ReadFile(path("bin")).value, data);
  spit(path("empty"), "");
  // An empty file and a failed read both give an empty value; only ok() tells them apart.
  auto empty = ReadFile(path("empty"));
  EXPECT_TRUE(empty.ok()) << empty.err.message();
  EXPECT_EQ(empty.value, "");
  ASSERT_EQ(symlink("bin", path("link").c_str()), 0);
  EXPECT_EQ(ReadFile(path("link")).value, data) << "a link to a regular file is read";
}

// A named pipe without a writer would block a plain open for ever.
TEST_F(FsTest, ReadRefusesWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  // The link is followed before the check, so it is refused for the pipe it leads to.
  ASSERT_EQ(symlink("pipe", path("to-pipe").c_str()), 0);
  for (const char* name : {"pipe", "d", "to-pipe"}) {
    SCOPED_TRACE(name);
    auto r = ReadFile(path(name));
    EXPECT_EQ(r.err.message(), path(name) + " is not a regular file");
    EXPECT_EQ(r.value, "");
  }
  EXPECT_EQ(ReadFile("/dev/null").err.message(), "/dev/null is not a regular file");
}

TEST_F(FsTest, ErrorsNameOperationAndPath) {
  auto missing = ReadFile(path("none"));
  EXPECT_EQ(missing.err.message(), "open " + path("none") + ": no such file or directory");
  EXPECT_EQ(missing.value, "");
  // A link whose target is missing opens with the same ENOENT as a name that does not exist.
  ASSERT_EQ(symlink("none", path("dangling").c_str()), 0);
  for (const char* name : {"none", "dangling"}) {
    auto if_there = ReadFileIfThere(path(name));
    EXPECT_TRUE(if_there.ok()) << name << ": nothing there is no error";
    EXPECT_FALSE(if_there.value.has_value()) << name;
  }
  spit(path("f"), "x");
  // Here the parent is a regular file, so the system answers ENOTDIR, which even ReadFileIfThere
  // reports.
  EXPECT_EQ(ReadFileIfThere(path("f/below")).err.message(),
            "open " + path("f/below") + ": not a directory");

  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  // An existing directory is an error, not a silent success.
  EXPECT_EQ(MakeDirectory(path("d"), 0755).message(), "mkdir " + path("d") + ": file exists");
  EXPECT_EQ(MakeDirectory(path("x/y"), 0755).message(),
            "mkdir " + path("x/y") + ": no such file or directory");
  EXPECT_EQ(OpenPath(path("none")).err.message(),
            "open " + path("none") + ": no such file or directory");
}

TEST_F(FsTest, IsDirectoryFollowsLinks) {
  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  spit(path("f"), "x");
  ASSERT_EQ(symlink("d", path("to-d").c_str()), 0);
  ASSERT_EQ(symlink("none", path("dangling").c_str()), 0);
  // Each path with the answer expected. The last four are false without an error: a plain file,
  // nothing, a link to nothing, and a path below a file.
  const std::pair<const char*, bool> cases[] = {
      {"d", true},         {"to-d", true},     {"f", false}, {"none", false},
      {"dangling", false}, {"f/below", false},  // a file where a directory should be
  };
  for (const auto& [name, directory] : cases) {
    SCOPED_TRACE(name);
    auto is_dir = IsDirectory(path(name));
    EXPECT_TRUE(is_dir.ok()) << is_dir.err.message();
    EXPECT_EQ(is_dir.value, directory);
  }
}

TEST_F(FsTest, MakeDirectoryUsesModeAndOpenPathTellsDirectories) {
  ASSERT_TRUE(MakeDirectory(path("d"), 0755).ok());
  // Exact only because SetUp cleared the umask.
  EXPECT_EQ(modeOf(path("d")), 0755u);
  spit(path("f"), "x");

  auto d = OpenPath(path("d"));
  ASSERT_TRUE(d.ok());
  auto isDir = d.value->IsDirectory();
  ASSERT_TRUE(isDir.ok());
  EXPECT_TRUE(isDir.value);

  // OpenPath takes plain files as well; telling them apart is left to IsDirectory on the result.
  auto f = OpenPath(path("f"));
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f.value->IsDirectory().value);
}

}  // namespace
}  // namespace kavo::platform
