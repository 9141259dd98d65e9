// kavo config: changing the four settings, list, dbpath and reset with its
// confirmation from standard input.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers_testing.h"
#include "cmd/startup.h"
#include "config/config.h"
#include "platform/file.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/temp_dir.h"
#include "tests/report_fixture.h"

namespace kavo::testing {
namespace {

class ConfigCommandTest : public ReportTest {
 protected:
  ConfigCommandTest() { run({"help"}); }  // the first run writes the defaults

  // A setting as the configuration file holds it now.
  std::string setting(const std::string& key) {
    platform::Result<config::Config> cfg = config::NewConfig("kavo", harness().env());
    EXPECT_TRUE(cfg.ok()) << cfg.err.message();
    return cfg.value.Get(key);
  }

  // The four settings as the file holds them.
  std::vector<std::string> settings() {
    return {setting("dbdir"), setting("dbname"), setting("dbarchname"), setting("roundto")};
  }
  std::vector<std::string> defaults() {
    return {configDir() + "/", "kavo.db", "kavoarch.db", "1m0s"};
  }

  static std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

TEST_F(ConfigCommandTest, KeyValueChangesOneSetting) {
  struct Case {
    std::string arg;
    std::string key;
    std::string stored;  // "<default>" for the configuration directory with "/"
    std::string out;
  };
  // dbdir must name an existing directory; "~" stands for the home.
  const Case cases[] = {
      {"dbdir=~/data", "dbdir", "~/data/", ""},
      {"dbdir=~/data/", "dbdir", "~/data/", ""},
      {"dbdir=~/link", "dbdir", "~/link/", ""},  // a link to a directory
      {"dbdir=", "dbdir", "<default>", ""},      // not "/": back to the default place
      {"dbname=", "dbname", "", ""},
      {"dbname=work.db", "dbname", "work.db", ""},
      {"dbarchname=old.db", "dbarchname", "old.db", ""},
      {"roundto=15m", "roundto", "15m", "Rounding set to 15m\n"},
      {"roundto=0", "roundto", "0", "Rounding set to 0\n"},
      {"roundto=abc", "roundto", "1m0s", "Unable to parse duration: abc\nRounding set to 1m0s\n"},
      {"roundto=", "roundto", "1m0s", "Unable to parse duration: \nRounding set to 1m0s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    resetHome();
    const std::string home = harness().home();
    mkdir((home + "/data").c_str(), 0755);
    ASSERT_EQ(symlink((home + "/data").c_str(), (home + "/link").c_str()), 0);
    auto expand = [&home](std::string text) {
      if (const size_t at = text.find('~'); at != std::string::npos) text.replace(at, 1, home);
      return text;
    };
    run({"help"});
    run({"config", "roundto=5m"});  // so that a repaired roundto is seen to change
    EXPECT_EQ(run({"config", expand(c.arg)}), (Outcome{0, c.out}));
    EXPECT_EQ(setting(c.key), c.stored == "<default>" ? configDir() + "/" : expand(c.stored));
  }
}

// Stored, a directory that is not there would end every later invocation,
// config included, with "Error loading the database".
TEST_F(ConfigCommandTest, DbdirThatIsNoDirectoryIsRefused) {
  const std::string file = harness().home() + "/file";
  std::ofstream(file) << "x";
  const std::vector<std::string> before = settings();
  struct Case {
    std::string value;
    std::string out;
  };
  const Case cases[] = {
      {"/no/such/dir", "/no/such/dir is not a directory\n"},
      {"/no/such/dir/", "/no/such/dir/ is not a directory\n"},
      {file, file + " is not a directory\n"},
      {file + "/below", file + "/below is not a directory\n"},
      {"relative/dir", "relative/dir is not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(run({"config", "dbdir=" + c.value}), (Outcome{1, c.out}));
    EXPECT_EQ(settings(), before);
  }
  // The refusal ends the command; the next invocation works as before.
  EXPECT_EQ(run({"config", "dbdir=/no/such/dir", "roundto=5m"}),
            (Outcome{1, "/no/such/dir is not a directory\n"}));
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(run({"config", "dbpath"}), (Outcome{0, configDir() + "/kavo.db\n"}));
}

// The writer refuses text that is not UTF-8: the command says so and ends
// with 1, and the old value stays in effect.
TEST_F(ConfigCommandTest, FailedWriteIsReported) {
  const std::vector<std::string> before = settings();
  EXPECT_EQ(run({"config", "dbname=\xff.db", "dbpath"}),
            (Outcome{1,
                     "toml: the value of general.dbname is not valid UTF-8 and cannot be "
                     "written\n"}));
  EXPECT_EQ(run({"config", "dbarchname=\xfe"}).code, 1);
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(run({"config", "dbpath"}), (Outcome{0, configDir() + "/kavo.db\n"}));
}

TEST_F(ConfigCommandTest, OtherArgumentsChangeNothing) {
  const std::vector<std::string> before = settings();
  EXPECT_EQ(run({"config", "a=b=c", "dbname=a=b", "foo=bar", "=", "nonsense", "LIST"}),
            (Outcome{0, ""}));
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(setting("foo"), "");
  EXPECT_EQ(run({"config"}), (Outcome{1, "Invalid configuration options passed\n"}));
}

TEST_F(ConfigCommandTest, ListAndDbpathShowTheSettingsInArgumentOrder) {
  EXPECT_EQ(run({"config", "dbpath"}), (Outcome{0, configDir() + "/kavo.db\n"}));

  // A key nobody uses is listed too.
  {
    platform::Result<config::Config> cfg = config::NewConfig("kavo", harness().env());
    ASSERT_TRUE(cfg.ok());
    ASSERT_TRUE(cfg.value.Set("extra", "value").ok());
  }
  const Outcome listed = run({"config", "list"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.rfind("Current kavo config\n", 0), 0u) << listed.out;
  EXPECT_EQ(sortedLines(listed.out),
            (std::vector<std::string>{"  dbarchname: kavoarch.db", "  dbdir: " + configDir() + "/",
                                      "  dbname: kavo.db", "  extra: value", "  roundto: 1m0s",
                                      "Current kavo config"}));

  // Each argument acts in turn: dbpath sees the name set before it.
  EXPECT_EQ(run({"config", "dbpath", "dbname=work.db", "dbpath"}),
            (Outcome{0, configDir() + "/kavo.db\n" + configDir() + "/work.db\n"}));
}

TEST_F(ConfigCommandTest, ResetNeedsAnUpperCaseY) {
  struct Case {
    std::string input;
    bool resets;
  };
  const Case cases[] = {
      {"Y\n", true},       {" Y \n", true}, {"\tY\r\n", true}, {"Y", true},
      {"Y\nmore\n", true}, {"y\n", false},  {"yes\n", false},  {"N\n", false},
      {"\n", false},       {"", false},     {"YY\n", false},   {"\nY\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    // dbdir takes effect at the next start, so it must be usable.
    const std::string other = harness().home() + "/other";
    mkdir(other.c_str(), 0755);
    run({"config", "dbdir=" + other, "dbname=a.db", "dbarchname=b.db", "roundto=5m"});
    const std::vector<std::string> changed = settings();
    EXPECT_EQ(run({"config", "reset"}, c.input),
              (Outcome{0, "Are you sure you want to reset your configuration? (Y/[N])\n" +
                              std::string(c.resets ? "Resetting Configuration...\n" : "Done.\n")}));
    EXPECT_EQ(settings(), c.resets ? defaults() : changed);
  }
}

TEST_F(ConfigCommandTest, ResetEndsTheArguments) {
  // Before reset everything runs; after it nothing does.
  const Outcome listed_first = run({"config", "roundto=2m", "list", "reset", "roundto=3m"}, "n\n");
  EXPECT_EQ(listed_first.code, 0);
  EXPECT_EQ(listed_first.out.rfind("Rounding set to 2m\nCurrent kavo config\n", 0), 0u)
      << listed_first.out;
  const std::string tail = "Are you sure you want to reset your configuration? (Y/[N])\nDone.\n";
  ASSERT_GE(listed_first.out.size(), tail.size());
  EXPECT_EQ(listed_first.out.substr(listed_first.out.size() - tail.size()), tail);
  EXPECT_EQ(setting("roundto"), "2m");

  EXPECT_EQ(run({"config", "reset", "list"}), (Outcome{0, tail}));
}

// A write that fails part-way (a full disk) through every setter: the
// error is printed, nothing after it, and the command ends with 1; the old
// values stay in effect in memory and in the file.
TEST(ConfigWriteFailureTest, EverySetterReportsTheWriteError) {
  cmd::testing::PinZone("Europe/Berlin");
  const std::string full = "write: no space left on device";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;  // before the error line
  };
  const Case cases[] = {
      {{"dbname=new.db", "list"}, "", ""},
      {{"dbarchname=new.db"}, "", ""},
      {{"dbdir=/"}, "", ""},
      {{"roundto=15m", "list"}, "", ""},
      {{"roundto=abc"}, "", "Unable to parse duration: abc\n"},
      {{"reset"},
       "Y\n",
       "Are you sure you want to reset your configuration? (Y/[N])\nResetting Configuration...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    platform::testing::TempDir home;
    cmd::testing::TestApp t{cmd::testing::Local(2024, 3, 5, 14, 0)};
    t.env.set("XDG_CONFIG_HOME", home.path());
    ASSERT_TRUE(cmd::initialize(t.app).ok()) << t.out.str();
    ASSERT_TRUE(t.app.cfg.Set("roundto", "5m").ok());
    const std::vector<std::string> keys = {"dbdir", "dbname", "dbarchname", "roundto"};
    std::vector<std::string> before;
    for (const std::string& key : keys) before.push_back(t.app.cfg.Get(key));

    platform::testing::FaultFileSystem faults(platform::PosixFileSystem());
    platform::Result<config::Config> cfg = config::NewConfig("kavo", t.env, &faults);
    ASSERT_TRUE(cfg.ok()) << cfg.err.message();
    t.app.cfg = std::move(cfg.value);
    faults.fail_write = full;
    t.in.str(c.input);
    t.out.str("");
    EXPECT_EQ(cmd::cmdDoConfig(t.app, c.args), 1);
    EXPECT_EQ(t.out.str(), c.out + full + "\n");

    std::vector<std::string> in_memory, in_file;
    platform::Result<config::Config> reread = config::NewConfig("kavo", t.env);
    for (const std::string& key : keys) {
      in_memory.push_back(t.app.cfg.Get(key));
      in_file.push_back(reread.value.Get(key));
    }
    EXPECT_EQ(in_memory, before);
    EXPECT_EQ(in_file, before);
  }
}

}  // namespace
}  // namespace kavo::testing
