/*
 * Checks how the configuration directory is chosen, how paths are cleaned, and how kavo.toml is
 * loaded, saved and protected when something goes wrong. The fixture builds a home directory
 * inside a temporary one and passes it in through a MapEnv, so the process's own HOME plays no
 * part. Tests usually put the disk into some state, call NewConfig, change a value with Set, then
 * compare the file byte for byte or load it again. Failed loads are examined too, because the
 * result carries a Config next to its error and that Config still has to answer calls.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_dir.h"

namespace kavo::config {
namespace {

namespace fs = std::filesystem;

// The [general] table comes last, so a test gets the expected file by appending lines such as "
// dbname = \"kavo.db\"\n" to this text, in key order.
const char kEmptyFile[] = "additional_config = []\nraw_files = []\n\n[general]\n";

// A null pointer leaves the variable unset, while "" sets it to empty; for XDG_CONFIG_HOME both
// fall back to HOME plus "/.config". The result is cleaned as well: "//x/./y/../cfg//" loses the
// doubled slashes, the "." and the "y/.." pair, giving "/x/cfg/kavo".
TEST(ConfigPathTest, XdgRule) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/x/cfg/", "/home/u", "/x/cfg/kavo"},         {"", "/home/u", "/home/u/.config/kavo"},
      {nullptr, "/home/u", "/home/u/.config/kavo"},  {nullptr, "", "/.config/kavo"},
      {nullptr, nullptr, "/.config/kavo"},           {"//x/./y/../cfg//", "/home/u", "/x/cfg/kavo"},
      {nullptr, "/home/u/", "/home/u/.config/kavo"},
  };
  for (const Case& c : cases) {
    platform::MapEnv env;
    if (c.xdg) env.set("XDG_CONFIG_HOME", c.xdg);
    if (c.home) env.set("HOME", c.home);
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "<unset>") + " " + (c.home ? c.home : "<unset>"));
    EXPECT_EQ(ConfigDirectoryFor("kavo", env), c.dir);
  }
}

TEST(ConfigPathTest, CleanPath) {
  // A ".." that would climb above the root is dropped, so "/a/../../b" becomes "/b". A relative
  // path has no root to stop at and keeps it: in "a/../.." the first ".." cancels "a" and the
  // second remains.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"/", "/"},         {"//", "/"},          {"/a//b/", "/a/b"},
      {"/a/./b", "/a/b"}, {"/a/b/..", "/a"},  {"/../a", "/a"},      {"/a/../../b", "/b"},
      {"a/../..", ".."},  {"./a", "a"},       {"a/b/../../c", "c"}, {"../../x", "../../x"},
      {".", "."},         {"/a/b/.", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

// Each test gets its own tree in which .config exists but the kavo directory does not, so a test
// that needs something there before the first load must create it.
class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body. With an empty path, root_ would be ""
    // and home_ would be the real "/home/u".
    ASSERT_FALSE(tmp_.path().empty());
    root_ = tmp_.path();
    home_ = root_ + "/home/u";
    fs::create_directories(home_ + "/.config");
    env_.set("HOME", home_);
    dir_ = home_ + "/.config/kavo";
    file_ = dir_ + "/kavo.toml";
    umask(0);  // so the bits asked for are the bits the files get
  }
  // A file that cannot be opened reads as "", so comparing with non-empty text also proves that
  // the file exists.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces the whole content. The unnamed stream is destroyed at the end of the statement, which
  // flushes and closes the file before the caller goes on.
  static void spit(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static unsigned modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    // Drops the file type bits and keeps the permissions together with the setuid, setgid and
    // sticky bits.
    return st.st_mode & 07777;
  }
  // Reads from disk afresh, so a second call shows what a later run would see. It uses EXPECT
  // because gtest's ASSERT macros work only in functions returning void.
  Config load() {
    auto r = NewConfig("kavo", env_);
    EXPECT_TRUE(r.ok()) << r.err.message();
    return std::move(r.value);
  }
  // Makes every later write of the file fail (root ignores permission bits).
  void blockFile() {
    fs::remove(file_);
    fs::create_directory(file_);
  }

  platform::MapEnv env_;
  platform::testing::TempDir tmp_;
  std::string root_, home_, dir_, file_;
};

TEST_F(ConfigTest, FirstRunCreatesDirectoryAndEmptyFile) {
  Config cfg = load();
  EXPECT_EQ(modeOf(dir_), 0755u);
  EXPECT_EQ(modeOf(file_), 0644u);
  EXPECT_EQ(slurp(file_), kEmptyFile);
  EXPECT_EQ(cfg.GetConfigPath(), dir_);
  EXPECT_TRUE(cfg.GetKeyList().empty());
  ASSERT_NE(cfg.generalConfig(), nullptr);
  EXPECT_EQ(cfg.generalConfig()->Name, "kavo");
}

TEST_F(ConfigTest, SetWritesAtOnceAndNextLoadReadsIt) {
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("roundto", "1m0s").ok());
  ASSERT_TRUE(cfg.Set("dbdir", dir_ + "/").ok());
  ASSERT_TRUE(cfg.Set("dbname", "kavo.db").ok());
  ASSERT_TRUE(cfg.Set("dbarchname", "kavoarch.db").ok());
  EXPECT_EQ(cfg.Get("dbname"), "kavo.db");
  EXPECT_EQ(cfg.Get("never"), "");
  // The keys come out sorted, not in the order they were set: roundto was set first and is written
  // last. The trailing slash of dbdir is kept, as values are not cleaned like paths.
  EXPECT_EQ(slurp(file_), std::string(kEmptyFile) + "  dbarchname = \"kavoarch.db\"\n  dbdir = \"" +
                              dir_ + "/\"\n  dbname = \"kavo.db\"\n  roundto = \"1m0s\"\n");

  Config again = load();
  auto keys = again.GetKeyList();
  // Sorted here so that the test does not depend on the order in which GetKeyList returns the
  // keys.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"dbarchname", "dbdir", "dbname", "roundto"}));
  EXPECT_EQ(again.Get("dbdir"), dir_ + "/");
}

// A copy that a crashed save left (its process gone) is removed by the next
// save; so is one in the older pid-only form.
TEST_F(ConfigTest, ASaveRemovesTheCopyACrashedSaveLeft) {
  Config cfg = load();
  const pid_t dead = fork();
  // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
  // otherwise run or be flushed twice.
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  // The child must be reaped as well as finished: until then it is a zombie and its pid still
  // counts as an existing process.
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string pidOnly = dir_ + "/.kavo.toml.tmp-" + std::to_string(dead);
  const std::string random = pidOnly + ".Qx7bT2mZpL0a";
  spit(pidOnly, "[general]\n");
  spit(random, "[general]\n");
  ASSERT_TRUE(cfg.Set("roundto", "1m0s").ok());
  std::vector<std::string> names;
  // The iterator also returns names that begin with a dot, so a leftover copy of either form would
  // show up in the list.
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"kavo.toml"});
}

TEST_F(ConfigTest, ControlCharactersAndDeleteAreWrittenEscapedAndReadBack) {
  Config cfg = load();
  // The literal is split because a hex escape takes in every hex digit that follows: "\x7fb" and
  // "\x01c" would each be read as one escape.
  const std::string value = std::string("a\x7f") + "b\x01" + "c";
  ASSERT_TRUE(cfg.Set("dbname", value).ok());
  EXPECT_EQ(slurp(file_), std::string(kEmptyFile) + "  dbname = \"a\\u007Fb\\u0001c\"\n");
  EXPECT_EQ(load().Get("dbname"), value);
}

TEST_F(ConfigTest, FailedSetRestoresPreviousValue) {
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("dbname", "old.db").ok());
  blockFile();
  EXPECT_EQ(cfg.Set("dbname", "new.db").message(), file_ + " is not a regular file");
  EXPECT_EQ(cfg.Get("dbname"), "old.db");
  // A key that did not exist before the failed call still ends up in the key list with an empty
  // value, so Get alone cannot tell it from a missing key.
  EXPECT_FALSE(cfg.Set("fresh", "v").ok());
  EXPECT_EQ(cfg.Get("fresh"), "");
  auto keys = cfg.GetKeyList();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "fresh"), keys.end()) << "left present, empty";
}

// Whatever step of a save the process dies at, the file holds the old text
// or the new one, whole, and the next load reads it; a step that fails
// instead leaves no temporary file either. (A crash may leave one; the next
// save takes it over, see ReplaceFileTest.)
TEST_F(ConfigTest, SaveCutAtEveryStepLeavesOldOrNewFileWhole) {
  {
    Config cfg = load();
    ASSERT_TRUE(cfg.Set("dbdir", "/my/data/").ok());
    ASSERT_TRUE(cfg.Set("roundto", "1m0s").ok());
  }
  const std::string old_text = slurp(file_);
  const std::string new_text =
      std::string(kEmptyFile) + "  dbdir = \"/my/data/\"\n  roundto = \"15m\"\n";
  const std::string temp = dir_ + "/.kavo.toml.tmp-" + std::to_string(getpid());
  for (bool crash : {true, false}) {
    // There is no fixed upper bound. The loop ends at the first step number that is not reached,
    // and there the save must succeed.
    for (uint64_t step = 1;; ++step) {
      SCOPED_TRACE((crash ? "crash at step " : "failure at step ") + std::to_string(step));
      // An earlier round may have left the new text in place, so each round starts again from the
      // old one.
      spit(file_, old_text);
      fs::remove(temp);  // what an earlier crash left would shift the steps
      // Declared before the Config that uses it through a pointer, so it is destroyed after that
      // Config.
      platform::testing::FaultFileSystem faults(platform::PosixFileSystem());
      auto loaded = NewConfig("kavo", env_, &faults);
      ASSERT_TRUE(loaded.ok()) << loaded.err.message();
      Config cfg = std::move(loaded.value);
      // The fault is armed only after loading has succeeded, so that it strikes during Set.
      if (crash) {
        faults.CrashAtStep(step, platform::testing::FaultFileSystem::Tear::kHalf);
      } else {
        faults.FailStep(step);
      }
      const platform::Error err = cfg.Set("roundto", "15m");
      const std::string now = slurp(file_);
      if (err.ok()) {
        EXPECT_EQ(now, new_text);
        EXPECT_EQ(cfg.Get("roundto"), "15m");
      } else {
        // An error can also come once the new text is already in place, so both texts are
        // accepted. The Config in memory goes back to the old value either way, and may then
        // differ from the file.
        EXPECT_TRUE(now == old_text || now == new_text) << now;
        EXPECT_EQ(cfg.Get("roundto"), "1m0s") << "the old value stays in effect";
      }
      // This load goes through the ordinary file system without faults, as the next start of the
      // program would.
      EXPECT_EQ(load().Get("dbdir"), "/my/data/");
      if (!crash) {
        EXPECT_FALSE(fs::exists(temp)) << "only a crash leaves the temporary file";
      }
      const bool reached = crash ? faults.crashed() : faults.counts.steps >= step;
      if (!reached) {
        EXPECT_TRUE(err.ok()) << err.message();
        EXPECT_GT(step, 5u) << "a save has several steps";
        break;
      }
      // Only a crash has to be reported. When a single step fails, Set may still return success,
      // provided the file then holds the new text.
      if (crash) {
        EXPECT_FALSE(err.ok()) << "a crash is reported";
      }
    }
  }
}

TEST_F(ConfigTest, LinkedFileIsRewrittenAndStaysLinked) {
  fs::create_directories(dir_);
  const std::string real = root_ + "/dotfiles/kavo.toml";
  fs::create_directories(root_ + "/dotfiles");
  spit(real, "[general]\ndbname = \"mine.db\"\n");
  ASSERT_EQ(symlink(real.c_str(), file_.c_str()), 0);
  Config cfg = load();
  EXPECT_EQ(cfg.Get("dbname"), "mine.db");
  ASSERT_TRUE(cfg.Set("roundto", "5m").ok());
  // Putting a new file directly at file_ would turn the link into a regular file and leave the
  // linked one with its old content.
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::read_symlink(file_), real);
  EXPECT_EQ(slurp(real), std::string(kEmptyFile) + "  dbname = \"mine.db\"\n  roundto = \"5m\"\n");
}

TEST_F(ConfigTest, EmptyKeyIsRefusedAndFileKept) {
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("dbname", "a.db").ok());
  std::string before = slurp(file_);
  EXPECT_EQ(cfg.Set("", "x").message(),
            "toml: Key 'general.' is not a valid table name. Key names cannot be empty.");
  EXPECT_EQ(slurp(file_), before);
  // Unlike a key whose write failed, a refused empty key must not stay in the list, or every later
  // save would meet it again and be refused too.
  EXPECT_EQ(cfg.GetKeyList(), std::vector<std::string>{"dbname"});
  EXPECT_TRUE(cfg.Set("dbname", "b.db").ok()) << "later saves still work";
}

TEST_F(ConfigTest, DirectoryProblemsLeaveNoGeneralConfig) {
  // The answers without a GeneralConfig: Get "", no keys, Set and Save
  // "Bad setup.", and the directory the XDG rule names.
  auto expectBadSetup = [](Config& cfg, const std::string& dir) {
    EXPECT_EQ(cfg.generalConfig(), nullptr);
    EXPECT_EQ(cfg.Get("dbname"), "");
    EXPECT_TRUE(cfg.GetKeyList().empty());
    EXPECT_EQ(cfg.Set("dbname", "x").message(), "Bad setup.");
    EXPECT_EQ(cfg.Save().message(), "Bad setup.");
    EXPECT_EQ(cfg.GetConfigPath(), dir);
  };
  {
    SCOPED_TRACE("parent missing");
    // Only the last directory is created on loading, so a missing .config is an error and is not
    // made along the way.
    fs::remove_all(home_ + "/.config");
    auto r = NewConfig("kavo", env_);
    EXPECT_EQ(r.err.message(), "mkdir " + dir_ + ": no such file or directory");
    expectBadSetup(r.value, dir_);
  }
  {
    SCOPED_TRACE("a file in place of the directory");
    fs::create_directories(home_ + "/.config");
    spit(dir_, "not a dir");
    auto r = NewConfig("kavo", env_);
    EXPECT_EQ(r.err.message(), dir_ + " exists and is not a directory");
    expectBadSetup(r.value, dir_);
  }
  for (const char* name : {"", "  \t"}) {
    SCOPED_TRACE("bad name");
    auto r = NewConfig(name, env_);
    EXPECT_EQ(r.err.message(), std::string("Invalid Config Name: ") + name);
    EXPECT_EQ(r.value.generalConfig(), nullptr);
  }
}

// What is there but cannot be read is never written over: its content is
// unknown. Nothing waits on a named pipe either.
TEST_F(ConfigTest, FileThatCannotBeReadIsLeftAlone) {
  struct Case {
    const char* what;
    void (*make)(const std::string& file);
  };
  const Case cases[] = {
      {"directory", [](const std::string& f) { fs::create_directories(f); }},
      {"named pipe", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
      {"link to a named pipe",
       [](const std::string& f) {
         ASSERT_EQ(mkfifo((f + ".pipe").c_str(), 0644), 0);
         ASSERT_EQ(symlink((f + ".pipe").c_str(), f.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(file_);
    // symlink_status does not follow links, so for the linked pipe this records the link itself,
    // which must still be a link at the end.
    const auto type = fs::symlink_status(file_).type();
    auto r = NewConfig("kavo", env_);
    const std::string refused = file_ + " is not a regular file";
    EXPECT_EQ(r.err.message(), refused);
    // In contrast to a bad directory, a GeneralConfig exists here, but it is marked unreadable and
    // both Set and Save return the refusal.
    ASSERT_NE(r.value.generalConfig(), nullptr);
    EXPECT_TRUE(r.value.Unreadable());
    EXPECT_EQ(r.value.Set("dbdir", "/x/").message(), refused);
    EXPECT_EQ(r.value.Save().message(), refused);
    EXPECT_EQ(r.value.Get("dbdir"), "");
    EXPECT_EQ(fs::symlink_status(file_).type(), type) << "left as it was";
  }
}

// A file that is not valid TOML holds what the user wrote: the first save
// keeps it as kavo.toml.bad (replacing an older copy), then writes anew.
TEST_F(ConfigTest, FileThatIsNoValidTomlIsKeptBeforeItIsWrittenAnew) {
  fs::create_directories(dir_);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> raw_files;  // what was read before the error
  };
  // The first text is valid syntax, so raw_files is filled before decoding stops at the integer
  // roundto, and "r" survives into the rewritten file. The other three fail while parsing, which
  // fills nothing.
  const Case cases[] = {
      {"wrong type", "raw_files = [\"r\"]\n[general]\ndbname = \"n.db\"\nroundto = 5\n", {"r"}},
      {"duplicate key", "[general]\ndbdir = \"a\"\ndbdir = \"b\"\n", {}},
      {"empty quoted key", "[general]\n\"\" = \"v\"\ndbdir = \"/mine/\"\n", {}},
      {"syntax error", "this is = = not toml\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(file_, c.text);
    auto r = NewConfig("kavo", env_);
    EXPECT_FALSE(r.err.ok());
    ASSERT_NE(r.value.generalConfig(), nullptr);
    EXPECT_FALSE(r.value.Unreadable());
    EXPECT_EQ(r.value.generalConfig()->RawFiles, c.raw_files);
    EXPECT_EQ(slurp(file_), c.text) << "loading changes nothing";
    // KeptCopy speaks for this Config only: from the second case on, a .bad file from the previous
    // case is already on disk, yet the answer is empty until this Config makes its own copy.
    EXPECT_EQ(r.value.KeptCopy(), "");
    ASSERT_TRUE(r.value.Save().ok());
    EXPECT_EQ(r.value.KeptCopy(), file_ + ".bad");
    EXPECT_EQ(slurp(file_ + ".bad"), c.text);
    EXPECT_EQ(modeOf(file_ + ".bad"), 0600u);
    ASSERT_TRUE(r.value.Set("dbname", "x.db").ok());
    // By now the file is the valid one just written, and copying it again would destroy the only
    // record of the user's text.
    EXPECT_EQ(slurp(file_ + ".bad"), c.text) << "kept once, not again";
    Config rewritten = load();  // the rewritten file reads without error
    EXPECT_EQ(rewritten.generalConfig()->RawFiles, c.raw_files);
    EXPECT_EQ(rewritten.Get("dbname"), "x.db");
  }

  spit(file_, "[general]\ndbdir = \"a\"\ndbdir = \"b\"\n");
  auto r = NewConfig("kavo", env_);
  EXPECT_EQ(r.err.message(),
            "Near line 3 (last key parsed 'general.dbdir'): Key 'general.dbdir' has already been "
            "defined.");
  EXPECT_TRUE(r.value.GetKeyList().empty());
}

// Callers tell failures apart by their code, never by their words.
TEST_F(ConfigTest, FailuresCarryTheirKind) {
  struct Case {
    const char* what;
    // These functions use the fixture's paths and so capture, which a plain function pointer
    // cannot hold.
    std::function<void()> make;
    platform::ErrorCode code;
  };
  const Case cases[] = {
      {"parent directory missing", [&] { fs::remove_all(home_ + "/.config"); },
       platform::ErrorCode::kNotFound},
      {"a file in place of the directory",
       [&] {
         fs::remove_all(dir_);
         spit(dir_, "not a dir");
       },
       platform::ErrorCode::kInvalidArgument},
      {"a directory in place of the file", [&] { fs::create_directories(file_); },
       platform::ErrorCode::kInvalidArgument},
      {"syntax error", [&] { spit(file_, "this is = = not toml\n"); },
       platform::ErrorCode::kInvalidArgument},
      {"wrong type", [&] { spit(file_, "[general]\nroundto = 5\n"); },
       platform::ErrorCode::kInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases replace directories with files and the reverse, so each one starts from a rebuilt,
    // empty configuration directory.
    fs::remove_all(home_ + "/.config");
    fs::create_directories(dir_);
    c.make();
    auto r = NewConfig("kavo", env_);
    ASSERT_FALSE(r.err.ok());
    EXPECT_EQ(r.err.code(), c.code) << r.err.message();
  }
  // The last case left a file with a wrong type, on which load() would report a failure.
  fs::remove_all(dir_);
  Config cfg = load();
  EXPECT_TRUE(cfg.Set("", "x").IsInvalidArgument());
  EXPECT_TRUE(NewConfig(" ", env_).err.IsInvalidArgument());
}

TEST_F(ConfigTest, NoSaveOverAnInvalidFileUnlessTheCopyIsMade) {
  fs::create_directories(dir_);
  const std::string text = "not toml at all\n";
  spit(file_, text);
  fs::create_directories(file_ + ".bad");  // the copy cannot be written
  auto r = NewConfig("kavo", env_);
  ASSERT_FALSE(r.err.ok());
  // The copy is made before the file is touched, so the error names the .bad path and the original
  // stays whole. Save then tries again and is refused in the same way.
  EXPECT_EQ(r.value.Set("dbdir", "/x/").message(), file_ + ".bad is not a regular file");
  EXPECT_EQ(r.value.Save().message(), file_ + ".bad is not a regular file");
  EXPECT_EQ(slurp(file_), text);
  EXPECT_EQ(r.value.KeptCopy(), "");
}

TEST_F(ConfigTest, GeneralConfigNeedsNameAndPath) {
  auto noName = NewGeneralConfig(" ", dir_);
  // The message joins path, "/" and name as given: a blank name leaves a trailing space, and an
  // empty path gives "/kavo".
  EXPECT_EQ(noName.err.message(), "Invalid ConfigFile Name: " + dir_ + "/ ");
  auto noPath = NewGeneralConfig("kavo", "");
  EXPECT_EQ(noPath.err.message(), "Invalid ConfigFile Name: /kavo");
  EXPECT_FALSE(fs::exists(dir_ + "/ .toml"));
}

TEST_F(ConfigTest, HandEditedFileLosesWhatMatchesNoField) {
  fs::create_directories(dir_);
  // A save writes out what the Config holds and does not edit the old text, so comments, foo and
  // [other] disappear. [General] matches general without regard to case, and 'w.db' returns in
  // double quotes.
  spit(file_,
       "# my settings\nfoo = 1\nadditional_config = [\"a\", \"b\"]\n[other]\nx = 2\n"
       "[General]\n  dbname = 'w.db'  # why not\n");
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("roundto", "15m").ok());
  EXPECT_EQ(slurp(file_),
            "additional_config = [\"a\", \"b\"]\nraw_files = []\n\n[general]\n"
            "  dbname = \"w.db\"\n  roundto = \"15m\"\n");
}

}  // namespace
}  // namespace kavo::config
