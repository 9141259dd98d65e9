#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/env.h"
#include "platform/testing/temp_dir.h"

namespace kavo::config {
namespace {

namespace fs = std::filesystem;

const char kEmptyFile[] = "additional_config = []\nraw_files = []\n\n[general]\n";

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
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"/", "/"},         {"//", "/"},          {"/a//b/", "/a/b"},
      {"/a/./b", "/a/b"}, {"/a/b/..", "/a"},  {"/../a", "/a"},      {"/a/../../b", "/b"},
      {"a/../..", ".."},  {"./a", "a"},       {"a/b/../../c", "c"}, {"../../x", "../../x"},
      {".", "."},         {"/a/b/.", "/a/b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    root_ = tmp_.path();
    home_ = root_ + "/home/u";
    fs::create_directories(home_ + "/.config");
    env_.set("HOME", home_);
    dir_ = home_ + "/.config/kavo";
    file_ = dir_ + "/kavo.toml";
    umask(0);  // so the bits asked for are the bits the files get
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void spit(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static unsigned modeOf(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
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
  EXPECT_EQ(slurp(file_), std::string(kEmptyFile) + "  dbarchname = \"kavoarch.db\"\n  dbdir = \"" +
                              dir_ + "/\"\n  dbname = \"kavo.db\"\n  roundto = \"1m0s\"\n");

  Config again = load();
  auto keys = again.GetKeyList();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"dbarchname", "dbdir", "dbname", "roundto"}));
  EXPECT_EQ(again.Get("dbdir"), dir_ + "/");
}

TEST_F(ConfigTest, FailedSetRestoresPreviousValue) {
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("dbname", "old.db").ok());
  blockFile();
  EXPECT_EQ(cfg.Set("dbname", "new.db").message(), "open " + file_ + ": is a directory");
  EXPECT_EQ(cfg.Get("dbname"), "old.db");
  EXPECT_FALSE(cfg.Set("fresh", "v").ok());
  EXPECT_EQ(cfg.Get("fresh"), "");
  auto keys = cfg.GetKeyList();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "fresh"), keys.end()) << "left present, empty";
}

TEST_F(ConfigTest, EmptyKeyIsRefusedAndFileKept) {
  Config cfg = load();
  ASSERT_TRUE(cfg.Set("dbname", "a.db").ok());
  std::string before = slurp(file_);
  EXPECT_EQ(cfg.Set("", "x").message(),
            "toml: Key 'general.' is not a valid table name. Key names cannot be empty.");
  EXPECT_EQ(slurp(file_), before);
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

TEST_F(ConfigTest, UnreadableAndUnwritableFileGivesWriteError) {
  fs::create_directories(file_);
  auto r = NewConfig("kavo", env_);
  EXPECT_EQ(r.err.message(), "open " + file_ + ": is a directory");
  EXPECT_NE(r.value.generalConfig(), nullptr);
}

TEST_F(ConfigTest, BadFileKeepsWhatWasReadAndCanBeSavedAgain) {
  fs::create_directories(dir_);
  spit(file_, "raw_files = [\"r\"]\n[general]\ndbname = \"n.db\"\nroundto = 5\n");
  auto r = NewConfig("kavo", env_);
  EXPECT_EQ(r.err.message().rfind("toml: ", 0), 0u) << r.err.message();
  ASSERT_NE(r.value.generalConfig(), nullptr);
  EXPECT_EQ(r.value.generalConfig()->RawFiles, std::vector<std::string>{"r"});
  ASSERT_TRUE(r.value.Save().ok());
  Config rewritten = load();  // the rewritten file reads without error
  EXPECT_EQ(rewritten.generalConfig()->RawFiles, std::vector<std::string>{"r"});

  spit(file_, "[general]\ndbdir = \"a\"\ndbdir = \"b\"\n");
  r = NewConfig("kavo", env_);
  EXPECT_EQ(r.err.message(),
            "Near line 3 (last key parsed 'general.dbdir'): Key 'general.dbdir' has already been "
            "defined.");
  EXPECT_TRUE(r.value.GetKeyList().empty());
}

TEST_F(ConfigTest, GeneralConfigNeedsNameAndPath) {
  auto noName = NewGeneralConfig(" ", dir_);
  EXPECT_EQ(noName.err.message(), "Invalid ConfigFile Name: " + dir_ + "/ ");
  auto noPath = NewGeneralConfig("kavo", "");
  EXPECT_EQ(noPath.err.message(), "Invalid ConfigFile Name: /kavo");
  EXPECT_FALSE(fs::exists(dir_ + "/ .toml"));
}

TEST_F(ConfigTest, HandEditedFileLosesWhatMatchesNoField) {
  fs::create_directories(dir_);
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
