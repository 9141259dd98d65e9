// kavo config: changing the four settings, list, dbpath and reset with its
// confirmation from standard input.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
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
  const Case cases[] = {
      {"dbdir=/data/time", "dbdir", "/data/time/", ""},
      {"dbdir=/data/time/", "dbdir", "/data/time/", ""},
      {"dbdir=", "dbdir", "<default>", ""},  // not "/": back to the default place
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
    run({"help"});
    run({"config", "roundto=5m"});  // so that a repaired roundto is seen to change
    EXPECT_EQ(run({"config", c.arg}), (Outcome{0, c.out}));
    EXPECT_EQ(setting(c.key), c.stored == "<default>" ? configDir() + "/" : c.stored);
  }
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

}  // namespace
}  // namespace kavo::testing
