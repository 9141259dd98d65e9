/*
 * Checks ReplaceFile against a real temporary directory: content, permission bits, owner, symbolic
 * links, refusals and failures. The tests make a starting state with plain system calls or spit,
 * run the replacement, then read back both the target and the directory listing. The listing
 * matters because a replacement works through a temporary file beside the target, and none may
 * remain. Failures are compared as whole messages, so the wording and the path in them are part of
 * what is tested.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    umask(0);  // so the permission bits asked for are the bits we get
  }
  std::string path(const std::string& name) const { return tmp_.File(name); }
  // Reads in binary so that the comparison sees the exact bytes; a file that cannot be opened
  // reads as empty.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void spit(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }
  // The mask drops the file type from st_mode but keeps the set-user-ID, set-group-ID and sticky
  // bits, so a change in those shows up too.
  static unsigned modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // The names in the directory, sorted: shows what a replacement left.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(tmp_.path())) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  Error replace(const std::string& name, const std::string& data, uint32_t mode = 0644) {
    return ReplaceFile(*PosixFileSystem(), path(name), data, mode);
  }

  testing::TempDir tmp_;
};

TEST_F(ReplaceFileTest, NewFileGetsTheModeAndAnOldOneKeepsItsBits) {
  // The texts get shorter with each step, so a tail of the old content would show.
  ASSERT_TRUE(replace("a", "first, longer text\n").ok());
  EXPECT_EQ(slurp(path("a")), "first, longer text\n");
  EXPECT_EQ(modeOf(path("a")), 0644u);
  ASSERT_EQ(chmod(path("a").c_str(), 0640), 0);
  // The mode asked for, 0600, counts only for a new file: the 0640 set just before has to survive.
  ASSERT_TRUE(replace("a", "short", 0600).ok());
  EXPECT_EQ(slurp(path("a")), "short");
  EXPECT_EQ(modeOf(path("a")), 0640u);
  ASSERT_TRUE(replace("a", "").ok());
  EXPECT_EQ(slurp(path("a")), "");
  EXPECT_EQ(names(), std::vector<std::string>{"a"}) << "no temporary file stays";

  // The umask belongs to the whole process; SetUp puts it back to 0 before the next test of this
  // fixture. Here 0666 less 022 leaves 0644.
  umask(022);
  ASSERT_TRUE(replace("b", "x", 0666).ok());
  EXPECT_EQ(modeOf(path("b")), 0644u) << "a new file's bits less the umask";
  ASSERT_EQ(chmod(path("b").c_str(), 0666), 0);
  ASSERT_TRUE(replace("b", "y").ok());
  EXPECT_EQ(modeOf(path("b")), 0666u) << "an old file's bits exactly, whatever the umask";
}

// Root saving a user's file must not take it over: the user could not
// change it any more.
TEST_F(ReplaceFileTest, KeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  spit(path("theirs"), "old");
  ASSERT_EQ(chown(path("theirs").c_str(), 4321, 4322), 0);
  ASSERT_TRUE(replace("theirs", "new").ok());
  struct stat st {};
  ASSERT_EQ(stat(path("theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(slurp(path("theirs")), "new");
}

TEST_F(ReplaceFileTest, LinksAreFollowedAndStay) {
  fs::create_directory(path("real"));
  spit(path("real/settings"), "old");
  // A relative target is resolved from the directory that holds the link, not from the working
  // directory of the test. "chain" adds an absolute link in front of it, so both kinds are
  // followed in one replacement.
  ASSERT_EQ(symlink("real/settings", path("relative").c_str()), 0);
  ASSERT_EQ(symlink(path("relative").c_str(), path("chain").c_str()), 0);
  ASSERT_EQ(symlink("real/later", path("dangling").c_str()), 0);

  ASSERT_TRUE(replace("chain", "via two links").ok());
  EXPECT_TRUE(fs::is_symlink(path("chain")));
  EXPECT_TRUE(fs::is_symlink(path("relative")));
  EXPECT_EQ(slurp(path("real/settings")), "via two links");

  ASSERT_TRUE(replace("dangling", "made").ok()) << "a link to nothing names the file to make";
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(slurp(path("real/later")), "made");
  EXPECT_EQ(names(), (std::vector<std::string>{"chain", "dangling", "real", "relative"}));

  // A link to itself can never be resolved, so the system's ELOOP has to come back as an error.
  ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
  EXPECT_EQ(replace("loop", "x").message(),
            "open " + path("loop") + ": too many levels of symbolic links");
}

TEST_F(ReplaceFileTest, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  fs::create_directory(path("dir"));
  ASSERT_EQ(symlink("pipe", path("to-pipe").c_str()), 0);
  // The message names the path the caller gave: for "to-pipe" that is the link, not the pipe
  // behind it.
  for (const char* name : {"pipe", "dir", "to-pipe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(replace(name, "x").message(), path(name) + " is not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(path("pipe")));
  EXPECT_TRUE(fs::is_directory(path("dir")));
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "pipe", "to-pipe"}));
}

// The rename would replace a read-only file as easily as any other; the
// user made it read-only to keep it. (root may write anything.)
TEST_F(ReplaceFileTest, LeavesAFileItMayNotWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  spit(path("ro"), "keep");
  ASSERT_EQ(chmod(path("ro").c_str(), 0444), 0);
  EXPECT_EQ(replace("ro", "x").message(), "open " + path("ro") + ": permission denied");
  EXPECT_EQ(slurp(path("ro")), "keep");
}

TEST_F(ReplaceFileTest, FailureNamesTheStepAndLeavesNoTemporaryFile) {
  spit(path("a"), "old");
  // Passes through to the real file system except for the write, which fails with the given text.
  // That text must reach the caller unchanged.
  testing::FaultFileSystem faults(PosixFileSystem());
  faults.fail_write = "write: no space left on device";
  EXPECT_EQ(ReplaceFile(faults, path("a"), "new", 0644).message(),
            "write: no space left on device");
  EXPECT_EQ(slurp(path("a")), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});

  // A file system that cannot replace files says so.
  struct StoreOnly final : FileSystem {
    Result<std::unique_ptr<File>> Open(const std::string& p, uint32_t mode) override {
      return PosixFileSystem()->Open(p, mode);
    }
    size_t PageSize() const override { return 4096; }
  } store_only;
  // The temporary name is a dot, the target's name, ".tmp-" and the process number, so process 42
  // replacing "a" uses ".a.tmp-42". These tests spell it out and must change together with it.
  const std::string temp = path(".a.tmp-" + std::to_string(getpid()));
  EXPECT_EQ(ReplaceFile(store_only, path("a"), "new", 0644).message(),
            "open " + temp + ": operation not supported");
  EXPECT_EQ(slurp(path("a")), "old");
}

// A process that died mid-way left its temporary file; another process
// with the same number takes the name over.
TEST_F(ReplaceFileTest, StaleTemporaryFileIsTakenOver) {
  spit(path("a"), "old");
  const std::string temp = path(".a.tmp-" + std::to_string(getpid()));
  // Longer than the new content on purpose: if the stale file were reused without being emptied,
  // "new" would be followed by the rest of this text.
  spit(temp, "a longer text left over from a crash");
  ASSERT_TRUE(replace("a", "new").ok());
  EXPECT_EQ(slurp(path("a")), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace kavo::platform
