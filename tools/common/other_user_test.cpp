// The companions' file rules against a second local user playing the
// attacker: the files of both users are made as root, and the programs run
// as the victim (setpriv drops root), as on a machine whose kernel does not
// protect links (many containers).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/testing/harness.h"
#include "platform/testing/temp_dir.h"

namespace kavo::tools {
namespace {

constexpr uid_t kVictim = 65534;   // nobody
constexpr uid_t kAttacker = 4321;  // needs no account to own files

// The first directory in PATH with an executable of this name wins, and empty parts are skipped.
// An empty result, also when PATH is unset, makes SetUp skip the test.
std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + program;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Lays out a home directory and a shared directory in a temporary place and runs the programs
// there as an ordinary user. Root makes each file and then gives it to its owner, so one process
// can play both users. The tests are skipped where root or setpriv is not available.
class OtherUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "runs only as root, which alone can make the files of two users and then "
                      "drop to one of them";
    }
    setpriv_ = onPath("setpriv");
    if (setpriv_.empty()) GTEST_SKIP() << "setpriv is not installed";
    // Root owns the temporary directory. Without search permission for others, the programs could
    // not reach the home inside it once root is dropped.
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0755), 0);
    dir("home", kVictim, 0700);
    dir("home/.config", kVictim, 0700);
    // Sticky and writable by all, as /tmp usually is: either user can create names here, but
    // cannot remove or rename those of the other.
    dir("shared", 0, 01777);
    file("home/.bashrc", "echo hello\n", kVictim, 0644);
    // This run creates the database and its directory, which later tests link to, open up and
    // compact. The tag is what the export test looks for.
    const auto added = run("kavo", {"add", "9:00-10:00", "+work"});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
  }

  std::string at(const std::string& name) const { return tmp_.File(name); }
  void dir(const std::string& name, uid_t owner, mode_t mode) {
    ASSERT_EQ(::mkdir(at(name).c_str(), 0700), 0) << name;
    ASSERT_EQ(::chown(at(name).c_str(), owner, owner), 0);
    // The mode is set by chmod because the umask would cut the one given to mkdir, and 01777 could
    // lose its write bits.
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }
  void file(const std::string& name, const std::string& text, uid_t owner, mode_t mode) {
    std::ofstream(at(name), std::ios::binary) << text;
    ASSERT_EQ(::chown(at(name).c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }
  void link(const std::string& name, const std::string& to, uid_t owner) {
    ASSERT_EQ(::symlink(to.c_str(), at(name).c_str()), 0) << name;
    // lchown changes the owner of the link itself. chown would follow it and give away the target,
    // or fail where the link dangles. The target text is stored as given, so a relative one counts
    // from the link's directory.
    ASSERT_EQ(::lchown(at(name).c_str(), owner, owner), 0);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  struct stat lstatOf(const std::string& name) const {
    struct stat st {};
    // lstat describes a link and not what it points to. EXPECT is used because ASSERT cannot leave
    // a function that returns a value.
    EXPECT_EQ(::lstat(at(name).c_str(), &st), 0) << name;
    return st;
  }

  // A companion (or kavo) run as the victim.
  cmd::testing::ProcessResult run(const std::string& program,
                                  const std::vector<std::string>& args) {
    // Changing the user and group alone would leave root's supplementary groups in place, so they
    // are cleared too. setpriv then starts the program named after its options.
    std::vector<std::string> all = {"--reuid=" + std::to_string(kVictim),
                                    "--regid=" + std::to_string(kVictim), "--clear-groups",
                                    std::string(KAVO_BINARY_DIR) + "/" + program};
    all.insert(all.end(), args.begin(), args.end());
    return cmd::testing::RunKavoBinary(
        setpriv_, all,
        {{"HOME", at("home")}, {"XDG_CONFIG_HOME", at("home/.config")}, {"TZ", "UTC"}});
  }

  platform::testing::TempDir tmp_;
  std::string setpriv_;
};

TEST_F(OtherUserTest, ExportRefusesPlantedLinksAndFilesOfAnotherUser) {
  // The cases differ in what could go wrong: an existing target could be overwritten, a dangling
  // link could make a new file, and a file open to all by its mode (0666) must be refused for its
  // owner. The last link is the user's own and is refused because of the directory it lies in.
  link("shared/hours.json", at("home/.bashrc"), kAttacker);
  link("shared/dangling.json", at("home/.profile"), kAttacker);
  file("shared/theirs.json", "theirs\n", kAttacker, 0666);
  link("shared/own.json", at("home/.bashrc"), kVictim);
  const struct {
    const char* name;
    std::string why;
  } cases[] = {
      {"shared/hours.json", "refusing to write through " + at("shared/hours.json") + ": " +
                                at("shared/hours.json") + " is a symbolic link of another user"},
      {"shared/dangling.json", "refusing to write through " + at("shared/dangling.json") + ": " +
                                   at("shared/dangling.json") +
                                   " is a symbolic link of another user"},
      {"shared/own.json", "refusing to write through " + at("shared/own.json") + ": " +
                              at("shared/own.json") +
                              " is a symbolic link in a shared sticky directory"},
      {"shared/theirs.json",
       "refusing to replace " + at("shared/theirs.json") + ": it belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run("kavo-export", {"--output", at(c.name)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "kavo-export: cannot write " + at(c.name) + ": " + c.why + "\n");
  }
  // A refusal message does not prove that nothing was written before it, so the targets are looked
  // at as well.
  EXPECT_EQ(read("home/.bashrc"), "echo hello\n");
  EXPECT_EQ(::access(at("home/.profile").c_str(), F_OK), -1);
  EXPECT_EQ(read("shared/theirs.json"), "theirs\n");

  // The victim's own link in the victim's own directory is followed, and
  // the file made is the victim's, readable by nobody else.
  link("home/hours.json", "report.json", kVictim);
  // The link's target is relative, so the report appears beside it as home/report.json, which did
  // not exist before.
  ASSERT_EQ(run("kavo-export", {"--output", at("home/hours.json")}).exit_code, 0);
  // Still a link: the export wrote to its target and did not put a file in the link's place.
  EXPECT_TRUE(S_ISLNK(lstatOf("home/hours.json").st_mode));
  const struct stat made = lstatOf("home/report.json");
  EXPECT_EQ(made.st_uid, kVictim);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  EXPECT_NE(read("home/report.json").find("\"work\""), std::string::npos);
}

TEST_F(OtherUserTest, SalvageNeverCreatesThroughAPlantedLink) {
  // The target does not exist, so finding it afterwards would mean it was created through the
  // link.
  link("shared/salvage.json", at("home/.profile"), kAttacker);
  const auto r = run("kavo-check", {"--salvage", at("shared/salvage.json")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("kavo-check: refusing to write through " + at("shared/salvage.json")),
            std::string::npos)
      << r.err;
  EXPECT_EQ(::access(at("home/.profile").c_str(), F_OK), -1);
}

// A database directory others may write to: the scratch copy cannot be
// planted (its name is random and made O_EXCL), a planted backup name is
// refused, and so is a database name that is another user's link.
TEST_F(OtherUserTest, CompactionWritesNoPlantedName) {
  ASSERT_EQ(::chmod(at("home/.config/kavo").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(at("home").c_str(), 0755), 0);
  const std::string db = "home/.config/kavo/kavo.db";
  // Nothing may be written to this name. The link stays in place for both runs, and the second
  // must succeed in spite of it.
  link(db + ".compact", at("home/.bashrc"), kAttacker);
  // The backup would go to this name, so the first run is refused before compacting.
  link(db + ".bak", at("home/.bashrc"), kAttacker);

  auto r = run("kavo-check", {"--compact"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Not compacting " + at(db) + ": refusing to replace " + at(db + ".bak") +
                       ": it is not a file of this user's own"),
            std::string::npos)
      << r.out;
  // Without a backup the .bak name no longer matters, and the same database compacts with both
  // links still there.
  r = run("kavo-check", {"--compact", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read("home/.bashrc"), "echo hello\n");
  const struct stat compacted = lstatOf(db);
  EXPECT_TRUE(S_ISREG(compacted.st_mode));
  EXPECT_EQ(compacted.st_uid, kVictim);
  EXPECT_TRUE(S_ISLNK(lstatOf(db + ".compact").st_mode)) << "the plant is left as it was";

  // The link leads to the real, intact database, so the refusal can only come from the link and
  // not from what it points to. --no-backup keeps the .bak link from being the reason.
  ASSERT_EQ(::rename(at(db).c_str(), at("home/kept.db").c_str()), 0);
  link(db, at("home/kept.db"), kAttacker);
  r = run("kavo-check", {"--compact", "--no-backup"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Not compacting " + at(db) + ": refusing to write through " + at(db)),
            std::string::npos)
      << r.out;
}

// kavo creates a missing database file: never through a link another user
// planted at its name.
TEST_F(OtherUserTest, KavoRefusesADatabaseNameThatIsAnotherUsersLink) {
  ASSERT_EQ(::chmod(at("home/.config/kavo").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(at("home").c_str(), 0755), 0);
  const std::string db = "home/.config/kavo/kavo.db";
  // symlink fails when the name is taken, so the database from SetUp has to go first. With a
  // dangling link in its place, creating the missing database would make home/.profile.
  ASSERT_EQ(::unlink(at(db).c_str()), 0);
  link(db, at("home/.profile"), kAttacker);
  const auto r = run("kavo", {"list"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("refusing to write through " + at(db) + ": " + at(db) +
                       " is a symbolic link of another user"),
            std::string::npos)
      << r.out;
  // The name the link points to must still be free, which shows that no empty database was made
  // there before the refusal.
  EXPECT_EQ(::access(at("home/.profile").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace kavo::tools
