/*
 * Runs ReplaceFile and WriteNewFile against real files in a temporary directory and checks
 * content, permission bits, error text and the names left behind. A test first lays out files,
 * links or directories, then calls one of the two functions, then reads the result back with the
 * fixture's helpers. Failures that are hard to provoke on a real disk come from FileSystem objects
 * that stand in front of PosixFileSystem() and alter or omit an operation. The umask is
 * process-wide state that one test changes, so the fixture sets it anew before a test starts.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
    // empty directory name.
    ASSERT_FALSE(tmp_.path().empty());
    umask(0);  // so the permission bits asked for are the bits we get
  }
  std::string path(const std::string& name) const { return tmp_.File(name); }
  // A file that cannot be opened reads as "" as well; names() or modeOf() tells an empty file from
  // a missing one.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The stream is a temporary, closed at the end of the statement, so the data is in the file
  // before the chmod or replacement that follows.
  static void spit(const std::string& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }
  // Follows links. The mask drops the file type but keeps the set-id and sticky bits along with
  // the permissions. A failed stat marks the test failed and gives 0, since st starts zeroed.
  static unsigned modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // The names in the directory, sorted: shows what a replacement left.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // Iteration order is unspecified, hence the sort. Dot files are included, so a forgotten
    // ".a.tmp-..." would show; the contents of subdirectories are not.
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
  ASSERT_TRUE(replace("a", "first, longer text\n").ok());
  EXPECT_EQ(slurp(path("a")), "first, longer text\n");
  EXPECT_EQ(modeOf(path("a")), 0644u);
  // 0640 is neither the 0644 the file was made with nor the 0600 asked for next, so the check
  // below can tell which one won. The shorter text also shows that no tail of the old content
  // stays.
  ASSERT_EQ(chmod(path("a").c_str(), 0640), 0);
  ASSERT_TRUE(replace("a", "short", 0600).ok());
  EXPECT_EQ(slurp(path("a")), "short");
  EXPECT_EQ(modeOf(path("a")), 0640u);
  ASSERT_TRUE(replace("a", "").ok());
  EXPECT_EQ(slurp(path("a")), "");
  EXPECT_EQ(names(), std::vector<std::string>{"a"}) << "no temporary file stays";

  umask(022);
  ASSERT_TRUE(replace("b", "x", 0666).ok());
  EXPECT_EQ(modeOf(path("b")), 0644u) << "a new file's bits less the umask";
  // Creating a file with 0666 under umask 022 gives 0666 & ~022 = 0644, so the result 0666 needs
  // the bits set apart from creation.
  ASSERT_EQ(chmod(path("b").c_str(), 0666), 0);
  ASSERT_TRUE(replace("b", "y").ok());
  EXPECT_EQ(modeOf(path("b")), 0666u) << "an old file's bits exactly, whatever the umask";
}

// What another user planted is never written through nor taken over. Root
// plays the victim here (it alone can make files of another user's); the
// companions' tests run the same rules as an unprivileged user.
TEST_F(ReplaceFileTest, RefusesLinksAndFilesOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user's";
  // Needs no account behind it: chown takes any number, and it has only to differ from root's 0.
  constexpr uid_t kOther = 4321;
  spit(path("root-only"), "secret");
  ASSERT_EQ(chmod(path("root-only").c_str(), 0600), 0);
  ASSERT_EQ(symlink(path("root-only").c_str(), path("planted").c_str()), 0);
  // lchown changes the link itself. Plain chown would follow it, giving root-only away here and
  // failing on the dangling link below.
  ASSERT_EQ(lchown(path("planted").c_str(), kOther, kOther), 0);
  ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
  ASSERT_EQ(lchown(path("dangling").c_str(), kOther, kOther), 0);
  spit(path("theirs"), "theirs");
  ASSERT_EQ(chown(path("theirs").c_str(), kOther, kOther), 0);
  ASSERT_EQ(chmod(path("theirs").c_str(), 0666), 0);
  fs::create_directory(path("sticky"));
  ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
  // This link belongs to root, so the owner check in FollowOwnLinks passes and it is the
  // directory's 01777 that gets it refused.
  ASSERT_EQ(symlink(path("root-only").c_str(), path("sticky/mine").c_str()), 0);

  // The path appears twice in the link messages because the name asked for is itself the refused
  // link; further along a chain the second would be the later link.
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"planted", "refusing to write through " + path("planted") + ": " + path("planted") +
                      " is a symbolic link of another user"},
      {"dangling", "refusing to write through " + path("dangling") + ": " + path("dangling") +
                       " is a symbolic link of another user"},
      {"sticky/mine", "refusing to write through " + path("sticky/mine") + ": " +
                          path("sticky/mine") + " is a symbolic link in a shared sticky directory"},
      {"theirs", "refusing to replace " + path("theirs") + ": it belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace(c.name, "attack").message(), c.message);
    // For a regular file WriteNewFile reports that the name is taken, whoever owns it; the links
    // get the same refusal as from ReplaceFile.
    EXPECT_EQ(WriteNewFile(*PosixFileSystem(), path(c.name), "attack", 0600).message(),
              std::string(c.name) == "theirs"
                  ? path("theirs") + " exists already; give a new file name"
                  : c.message);
  }
  EXPECT_EQ(slurp(path("root-only")), "secret");
  EXPECT_EQ(slurp(path("theirs")), "theirs");
  EXPECT_FALSE(fs::exists(path("nowhere")));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"dangling", "planted", "root-only", "sticky", "theirs"}));
}

// The replacement is the user's own: an existing file's bits, never wider,
// and a scratch copy that was never readable by others on the way.
TEST_F(ReplaceFileTest, ReplacementKeepsTheOwnFilesBitsAndTheUser) {
  spit(path("mine"), "old");
  ASSERT_EQ(chmod(path("mine").c_str(), 0640), 0);
  testing::FaultFileSystem watched(PosixFileSystem());
  // 0666 is wider than the file's 0640, so finding 0640 afterwards shows that the requested mode
  // did not count.
  ASSERT_TRUE(ReplaceFile(watched, path("mine"), "new", 0666).ok());
  EXPECT_EQ(modeOf(path("mine")), 0640u);
  struct stat st {};
  ASSERT_EQ(stat(path("mine").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(slurp(path("mine")), "new");
}

TEST_F(ReplaceFileTest, LinksAreFollowedAndStay) {
  fs::create_directory(path("real"));
  spit(path("real/settings"), "old");
  ASSERT_EQ(symlink("real/settings", path("relative").c_str()), 0);
  // Two hops of different kinds: this link is absolute and used as it is, while "real/settings" is
  // relative and resolved against the link's directory, not the working directory.
  ASSERT_EQ(symlink(path("relative").c_str(), path("chain").c_str()), 0);
  ASSERT_EQ(symlink("real/later", path("dangling").c_str()), 0);

  ASSERT_TRUE(replace("chain", "via two links").ok());
  // A rename onto the link's own name would have left a regular file there.
  EXPECT_TRUE(fs::is_symlink(path("chain")));
  EXPECT_TRUE(fs::is_symlink(path("relative")));
  EXPECT_EQ(slurp(path("real/settings")), "via two links");

  ASSERT_TRUE(replace("dangling", "made").ok()) << "a link to nothing names the file to make";
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(slurp(path("real/later")), "made");
  EXPECT_EQ(names(), (std::vector<std::string>{"chain", "dangling", "real", "relative"}));

  // The link resolves to its own path at every hop, so FollowOwnLinks uses up its kMaxLinks (40)
  // rounds and returns ELOOP.
  ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
  EXPECT_EQ(replace("loop", "x").message(),
            "open " + path("loop") + ": too many levels of symbolic links");
}

TEST_F(ReplaceFileTest, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  fs::create_directory(path("dir"));
  ASSERT_EQ(symlink("pipe", path("to-pipe").c_str()), 0);
  // For "to-pipe" the message names the link as the caller gave it, not the pipe it leads to.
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
  // The opposite condition to RefusesLinksAndFilesOfAnotherUser, so a single run covers one of the
  // two.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  spit(path("ro"), "keep");
  ASSERT_EQ(chmod(path("ro").c_str(), 0444), 0);
  EXPECT_EQ(replace("ro", "x").message(), "open " + path("ro") + ": permission denied");
  EXPECT_EQ(slurp(path("ro")), "keep");
}

TEST_F(ReplaceFileTest, FailureNamesTheStepAndLeavesNoTemporaryFile) {
  spit(path("a"), "old");
  testing::FaultFileSystem faults(PosixFileSystem());
  faults.fail_write = "write: no space left on device";
  EXPECT_EQ(ReplaceFile(faults, path("a"), "new", 0644).message(),
            "write: no space left on device");
  EXPECT_EQ(slurp(path("a")), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});

  // A file system that cannot replace files says so.
  struct StoreOnly final : FileSystem {
    // Just Open and PageSize are overridden; creating the scratch file falls to the FileSystem
    // base class, which is where "operation not supported" comes from.
    Result<std::unique_ptr<File>> Open(const std::string& p, uint32_t mode) override {
      return PosixFileSystem()->Open(p, mode);
    }
    size_t PageSize() const override { return 4096; }
  } store_only;
  const std::string message = ReplaceFile(store_only, path("a"), "new", 0644).message();
  // The letters after the pid are random, so the message is compared in two pieces, up to the dot
  // after the pid and from the reason on. The 25 below is the length of ": operation not
  // supported" and must change with that text.
  const std::string stem = "open " + path(".a.tmp-" + std::to_string(getpid()) + ".");
  EXPECT_EQ(message.substr(0, stem.size()), stem);
  EXPECT_EQ(message.substr(message.size() - 25), ": operation not supported");
  EXPECT_EQ(slurp(path("a")), "old");
}

// Scratch names are random (nobody can plant one ahead) and carry their
// maker's pid: copies left by this user's dead processes go at the next
// write, in the old pid-only form too; a live writer's copy stays, and so
// does anything that is no regular file.
TEST_F(ReplaceFileTest, StaleScratchFilesOfDeadProcessesAreRemoved) {
  spit(path("a"), "old");
  const pid_t dead = fork();
  // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  // The child must be reaped first: kill(pid, 0) still succeeds on a zombie, and leftByTheDead
  // would take it for a live writer.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string gone = std::to_string(dead);
  // The parent stands for a live writer. This process's own pid would not do, because
  // leftByTheDead counts its copies as leftovers.
  const std::string alive = std::to_string(getppid());
  for (const std::string& name :
       std::vector<std::string>{".a.tmp-" + gone, ".a.tmp-" + gone + ".x1y2z3"}) {
    spit(path(name), "left over from a crash");
  }
  spit(path(".a.tmp-" + alive + ".busy"), "another writer at work");
  // The name matches and the pid is dead, so it is the regular-file check in RemoveStaleScratch
  // that spares it.
  fs::create_directory(path(".a.tmp-" + gone + ".dir"));
  ASSERT_TRUE(replace("a", "new").ok());
  EXPECT_EQ(slurp(path("a")), "new");
  std::vector<std::string> kept = {".a.tmp-" + alive + ".busy", ".a.tmp-" + gone + ".dir", "a"};
  std::sort(kept.begin(), kept.end());  // as names() gives them, whatever the pids' digits
  EXPECT_EQ(names(), kept);
}

// Salvage's "never overwrite": a name that appears between the last check
// and the rename is left alone, and the new content is not lost silently.
TEST_F(ReplaceFileTest, NewFileNeverReplacesANameMadeAtTheLastMoment) {
  struct Planting final : FileSystem {
    std::string plant_at;
    Result<std::unique_ptr<File>> Open(const std::string& p, uint32_t mode) override {
      return PosixFileSystem()->Open(p, mode);
    }
    size_t PageSize() const override { return 4096; }
    Result<std::unique_ptr<File>> Create(const std::string& p, uint32_t mode) override {
      return PosixFileSystem()->Create(p, mode);
    }
    Error Remove(const std::string& p) override { return PosixFileSystem()->Remove(p); }
    Error SyncDirectory(const std::string& d) override {
      return PosixFileSystem()->SyncDirectory(d);
    }
    Error RenameNoReplace(const std::string& from, const std::string& to) override {
      // Planted right before the real rename, so the name is taken when RenameNoReplace runs. The
      // link leads to an existing file, so writing through it would change "victim" and replacing
      // it would leave "out.json" no link; both are checked below.
      EXPECT_EQ(symlink(plant_at.c_str(), to.c_str()), 0);  // the attacker's move
      return PosixFileSystem()->RenameNoReplace(from, to);
    }
  } planting;
  planting.plant_at = path("victim");
  spit(path("victim"), "keep");
  EXPECT_EQ(WriteNewFile(planting, path("out.json"), "salvage", 0600).message(),
            path("out.json") + " exists already; give a new file name");
  EXPECT_EQ(slurp(path("victim")), "keep");
  EXPECT_TRUE(fs::is_symlink(path("out.json")));
  EXPECT_EQ(names(), (std::vector<std::string>{"out.json", "victim"}));

  // The same call on a free name succeeds, so the refusal above came from the planted link.
  ASSERT_TRUE(WriteNewFile(*PosixFileSystem(), path("fresh.json"), "salvage", 0600).ok());
  EXPECT_EQ(slurp(path("fresh.json")), "salvage");
  EXPECT_EQ(modeOf(path("fresh.json")), 0600u);
}

}  // namespace
}  // namespace kavo::platform
