/*
 * Exercises start-up by two routes. The Startup fixture runs whole invocations through run() and
 * looks at the exit code, the output and the files left in a temporary configuration home; each
 * run gets a new context, so one run affects the next only through those files. The Loaders
 * fixture calls initialize() on a TestApp and then uses the loaders on that same App. Many cases
 * pass an unknown word: start-up comes before dispatch, so whatever is printed besides "Unknown
 * command" came from start-up.
 */
#include "cmd/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cmd/helpers.h"
#include "cmd/helpers_testing.h"
#include "cmd/run.h"
#include "config/config.h"
#include "platform/env.h"

namespace kavo::cmd {
namespace {

namespace fs = std::filesystem;
using testing::Local;
using testing::TempDir;
using testing::TestApp;

// The first line, the second line and whatever follows them.
std::tuple<std::string, std::string, std::string> SplitTwoLines(const std::string& text) {
  std::istringstream lines(text);
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  // With a NUL as delimiter, getline takes everything left, line breaks included: "a\nb\nc\nd\n"
  // splits into "a", "b" and "c\nd\n". The rest stays empty when there are only two lines.
  std::getline(lines, rest, '\0');
  return {first, second, rest};
}

// Invocations of kavo in-process over a temporary configuration home.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path Dir() would be "/kavo", at the root of the real file system. A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_FALSE(home.path().empty());
    env.set("XDG_CONFIG_HOME", home.path());
  }

  struct Outcome {
    int code;
    std::string out;
    std::string err;
  };

  // The streams live only for this call, so their text is copied into the Outcome. The clock reads
  // the same in each run, which keeps the outputs of repeated runs comparable.
  Outcome Run(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    platform::FixedClock clock(Local(2024, 3, 5, 14, 0));
    Context ctx{in, out, err, clock, env};
    int code = run(args, ctx);
    return {code, out.str(), err.str()};
  }

  std::string Dir() const { return home.path() + "/kavo"; }
  std::string ConfigFile() const { return Dir() + "/kavo.toml"; }

  // The configuration as another process would read it from the file.
  config::Config Reload() {
    platform::Result<config::Config> c = config::NewConfig("kavo", env);
    // An expectation, not an assertion: a fatal assertion can only return from a void function.
    // After a failed load the test is marked as failed and still gets the value.
    EXPECT_TRUE(c.ok()) << c.err.message();
    return c.value;
  }

  // Loads the file afresh, so that settings stored by an earlier run are kept, and relies on Set()
  // writing to the file at once. A failed assertion here leaves only this helper; the calling test
  // goes on.
  void SetSetting(const std::string& key, const std::string& value) {
    config::Config c = Reload();
    ASSERT_TRUE(c.Set(key, value).ok());
  }

  // The directory is made first because no run may have created it yet. The temporary stream
  // closes at the end of its statement, so the text is in the file before the next run reads it.
  void WriteConfigFile(const std::string& text) {
    fs::create_directories(Dir());
    std::ofstream(ConfigFile(), std::ios::trunc) << text;
  }

  TempDir home;
  platform::MapEnv env;
};

TEST_F(Startup, FirstRunCreatesEverythingSilently) {
  Outcome o = Run({"nosuchword"});
  EXPECT_EQ(o.out, "Unknown command\n");  // start-up itself printed nothing
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "");

  EXPECT_TRUE(fs::is_directory(Dir()));
  EXPECT_TRUE(fs::is_regular_file(ConfigFile()));
  EXPECT_TRUE(fs::is_regular_file(Dir() + "/kavo.db"));
  EXPECT_TRUE(fs::is_regular_file(Dir() + "/kavoarch.db"));

  config::Config c = Reload();
  EXPECT_EQ(c.Get("dbdir"), Dir() + "/");
  EXPECT_EQ(c.Get("dbname"), "kavo.db");
  EXPECT_EQ(c.Get("dbarchname"), "kavoarch.db");
  EXPECT_EQ(c.Get("roundto"), "1m0s");
  // Three settings come from the defaults; the fourth, roundto, is filled in by
  // GetRoundToDuration() at the end of initialize().
  EXPECT_EQ(c.GetKeyList().size(), 4u);

  // A second run finds everything in place and changes nothing.
  std::string before;
  std::getline(std::ifstream(ConfigFile()), before, '\0');
  EXPECT_EQ(Run({"nosuchword"}).out, "Unknown command\n");
  std::string after;
  std::getline(std::ifstream(ConfigFile()), after, '\0');
  // Comparing the text of the file, not its settings, also catches a rewrite that changes only
  // order or layout.
  EXPECT_EQ(before, after);
}

TEST_F(Startup, MissingDatabaseDirectoryStopsEveryInvocation) {
  // This run is only there to create the settings file; 1 is the exit code of the unknown word,
  // not of a failed start.
  ASSERT_EQ(Run({"nosuchword"}).code, 1);
  SetSetting("dbdir", home.path() + "/does/not/exist");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"help"}, {"help", "formats"}, {"nosuchword"}, {"status"}}) {
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args.front());
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 1);
    const std::string tail = "\nError loading the database\n";
    ASSERT_GT(o.out.size(), tail.size());
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail);
    // The tail begins with the line break that ends the error text, so "E\nError loading the
    // database\n" leaves "E". The wording of that error is left open; it only has to be a single,
    // non-empty line.
    std::string first = o.out.substr(0, o.out.size() - tail.size());
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.find('\n'), std::string::npos) << "one line of error text: " << o.out;
  }
  // Start-up must not create the missing directories on its own.
  EXPECT_FALSE(fs::exists(home.path() + "/does"));
}

// What the user wrote is kept beside the new file, and a third line says
// where.
TEST_F(Startup, ConfigurationThatIsNotTomlIsKeptAndWrittenAnew) {
  // The first text is broken syntax. The second is well formed apart from its empty key, which the
  // loader has to refuse in the same way.
  for (const std::string text : {"this is = = not toml\n", "[general]\n\"\" = \"v\"\n"}) {
    SCOPED_TRACE(text);
    WriteConfigFile(text);
    Outcome o = Run({"help", "x"});  // help with an argument prints one empty line
    EXPECT_EQ(o.code, 0);
    auto [error_line, creating, rest] = SplitTwoLines(o.out);
    EXPECT_FALSE(error_line.empty());
    EXPECT_EQ(creating, "Creating new config");
    // The first line break ends the message; the second is the empty line printed by help itself,
    // which shows that the handler ran after the repair.
    EXPECT_EQ(rest, "The unreadable file is kept as " + ConfigFile() + ".bad\n\n");
    std::string kept;
    std::getline(std::ifstream(ConfigFile() + ".bad"), kept, '\0');
    // On the second pass the copy from the first is already there, so this also checks that the
    // newer text replaces it under the same name.
    EXPECT_EQ(kept, text);

    config::Config c = Reload();  // loads without an error now
    EXPECT_EQ(c.Get("dbdir"), Dir() + "/");
    EXPECT_EQ(c.Get("roundto"), "1m0s");
    EXPECT_TRUE(fs::is_regular_file(Dir() + "/kavo.db"));
    EXPECT_EQ(Run({"help", "x"}).out, "\n") << "the next start is silent again";
  }
}

// A settings file that is there but cannot be read is left alone, and
// nothing waits on a named pipe.
TEST_F(Startup, ConfigurationThatCannotBeReadEndsTheInvocation) {
  fs::create_directories(Dir());
  // A plain open of a pipe for reading waits until somebody writes to it, so a loader that did not
  // check the file type first would hang here.
  ASSERT_EQ(mkfifo(ConfigFile().c_str(), 0644), 0);
  Outcome o = Run({"config", "dbdir=" + home.path()});
  EXPECT_EQ(o.code, 1);
  // "Creating new config" is absent because initialize() returns before the save. The config
  // handler never runs either, so its dbdir argument has no effect.
  EXPECT_EQ(o.out, ConfigFile() + " is not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(ConfigFile()));
  EXPECT_FALSE(fs::exists(Dir() + "/kavo.db"));
}

TEST_F(Startup, EmptyDefaultsComeBackAndRoundtoIsRepairedOnlyWhenUnreadable) {
  ASSERT_EQ(Run({"nosuchword"}).code, 1);
  // A value is replaced only when it does not read as a duration. "90" has no unit and becomes
  // "1m0s", while zero and negative durations are accepted, and "0" stays "0" instead of being
  // rewritten as "0s".
  struct {
    const char* roundto;
    const char* want;
  } cases[] = {{"90", "1m0s"}, {"", "1m0s"},   {"soon", "1m0s"}, {"1h30m", "1h30m"},
               {"0s", "0s"},   {"-5m", "-5m"}, {"0", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roundto);
    SetSetting("roundto", c.roundto);
    SetSetting("dbname", "");
    EXPECT_EQ(Run({"nosuchword"}).out, "Unknown command\n");
    config::Config after = Reload();
    EXPECT_EQ(after.Get("roundto"), c.want);
    EXPECT_EQ(after.Get("dbname"), "kavo.db");
  }
}

TEST_F(Startup, DbdirWithoutSlashIsKeptAsWritten) {
  fs::create_directories(home.path() + "/data");
  // An empty file loads without an error and without settings, so dbdir is the only one set before
  // the run and the others take their defaults.
  WriteConfigFile("");
  SetSetting("dbdir", home.path() + "/data");
  EXPECT_EQ(Run({"nosuchword"}).out, "Unknown command\n");
  EXPECT_EQ(Reload().Get("dbdir"), home.path() + "/data");
  // The separator has to be supplied when the path is joined; otherwise the file would end up next
  // to the directory, as "datakavo.db".
  EXPECT_TRUE(fs::is_regular_file(home.path() + "/data/kavo.db"));
  EXPECT_TRUE(fs::is_regular_file(home.path() + "/data/kavoarch.db"));
}

// No default can be stored: the writer refuses the configuration
// directory's name, which is no UTF-8. So dbdir stays empty.
TEST_F(Startup, DbdirWhoseDefaultCannotBeWrittenEndsTheInvocation) {
  env.set("XDG_CONFIG_HOME", home.path() + "/\xff");
  // The parent is made beforehand, so loading succeeds and only storing the default fails. That is
  // why the expected output has no "Creating new config".
  fs::create_directories(home.path() + "/\xff");
  Outcome o = Run({"help"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "Database directory is not set\nError loading the database\n");
  EXPECT_FALSE(fs::exists("kavo.db")) << "nothing is put in the working directory";
}

// The configuration directory cannot be made (its parent is missing), so
// the configuration has no settings at all.
TEST_F(Startup, ConfigurationWithoutSettingsEndsTheInvocation) {
  env.set("XDG_CONFIG_HOME", home.path() + "/missing/parent");
  Outcome o = Run({"status"});
  EXPECT_EQ(o.code, 1);
  auto [error_line, creating, rest] = SplitTwoLines(o.out);
  EXPECT_FALSE(error_line.empty());
  EXPECT_EQ(creating, "Creating new config");
  EXPECT_EQ(rest, "Database directory is not set\nError loading the database\n");
  EXPECT_FALSE(fs::exists(home.path() + "/missing"));
}

TEST_F(Startup, ConfigurationPathThatIsAFile) {
  // Puts a regular file exactly where the configuration directory belongs, so the directory can be
  // neither used nor created.
  std::ofstream(Dir()) << "not a directory";
  Outcome o = Run({"nosuchword"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, Dir() +
                       " exists and is not a directory\nCreating new config\n"
                       "Database directory is not set\nError loading the database\n");
}

// Each test body starts with initialize() already done, which the loaders require, and with
// nothing printed so far.
class Loaders : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PinZone("Europe/Berlin");
    ASSERT_FALSE(home.path().empty());
    t.env.set("XDG_CONFIG_HOME", home.path());
    ASSERT_TRUE(initialize(t.app).ok()) << t.out.str();
    EXPECT_EQ(t.out.str(), "");
    EXPECT_EQ(t.app.fuzzyFormats.size(), 25u);
  }
  // Declared before t and therefore destroyed after it, so the directory outlives the App whose
  // database files are in it.
  TempDir home;
  TestApp t{Local(2024, 3, 5, 14, 0)};
};

TEST_F(Loaders, LoadersGiveTheCachedCollections) {
  using timeentries::TimeEntry;
  auto tags = std::make_shared<timeentries::TagCollection>();
  // A zero end time marks the entry "r" as running; "f" below has an end and counts as finished.
  ASSERT_TRUE(
      t.app.gdb->SaveTimeEntry(TimeEntry("r", Local(2024, 3, 5, 9), platform::Time(), tags)).ok());
  ASSERT_TRUE(
      t.app.gdb->SaveTimeEntry(TimeEntry("f", Local(2024, 3, 4, 9), Local(2024, 3, 4, 10), tags))
          .ok());
  EXPECT_EQ(t.app.timeEntries, nullptr);

  loadActiveTimeEntries(t.app);
  timeentries::TimeEntryCollection* first = t.app.timeEntries;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->Length(), 1);
  first->Get(0)->AddTag("seen");
  loadActiveTimeEntries(t.app);
  // The same address means that the second call handed out the cached collection instead of
  // building another.
  EXPECT_EQ(t.app.timeEntries, first);

  loadActiveAndRecentTimeEntries(t.app);
  ASSERT_EQ(t.app.timeEntries->Length(), 2);
  EXPECT_EQ(t.app.timeEntries->Get(0)->GetUUID(), "r");
  EXPECT_EQ(t.app.timeEntries->Get(1)->GetUUID(), "f");

  // The filter builds its result from the current collection before narrowTimeEntries() moves it
  // into the App's own slot and repoints timeEntries.
  narrowTimeEntries(t.app, filterTimerCollection(*t.app.timeEntries, [](const TimeEntry& e) {
                      return !e.IsRunning();
                    }));
  ASSERT_EQ(t.app.timeEntries->Length(), 1);
  EXPECT_EQ(t.app.timeEntries->Get(0)->GetUUID(), "f");

  platform::Result<TimeEntry> latest = getMostRecentTimeEntry(t.app);
  ASSERT_TRUE(latest.ok()) << latest.err.message();
  // The answer comes from the database, not from the narrowed collection. "r" starts later than
  // "f" but is still running, so it does not count.
  EXPECT_EQ(latest.value.GetUUID(), "f");
}

TEST_F(Loaders, MostRecentNeedsAFinishedEntry) {
  EXPECT_EQ(getMostRecentTimeEntry(t.app).err.message(), "No recent time entries found");
}

TEST_F(Loaders, RoundToDurationRepairsTheSetting) {
  ASSERT_TRUE(t.app.cfg.Set("roundto", "1h").ok());
  EXPECT_EQ(GetRoundToDuration(t.app), platform::kHour);
  ASSERT_TRUE(t.app.cfg.Set("roundto", "0s").ok());
  EXPECT_EQ(GetRoundToDuration(t.app), platform::Duration(0));
  for (const char* bad : {"90", "", "1 h"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(t.app.cfg.Set("roundto", bad).ok());
    EXPECT_EQ(GetRoundToDuration(t.app), platform::kMinute);
    EXPECT_EQ(t.app.cfg.Get("roundto"), "1m0s");
    // A separate load shows that the repair reached the file and not just the settings held in
    // memory.
    platform::Result<config::Config> file = config::NewConfig("kavo", t.env);
    EXPECT_EQ(file.value.Get("roundto"), "1m0s") << "written to the file";
  }
  EXPECT_EQ(t.out.str(), "");
  EXPECT_DOUBLE_EQ(DurationToDecimal(platform::Duration(0)), 0.0);
  char buf[16];
  // One hour and 29 minutes are 89 / 60 = 1.4833 hours, which two decimals show as 1.48.
  std::snprintf(buf, sizeof buf, "%.2f",
                DurationToDecimal(platform::kHour + platform::kMinute * 29));
  EXPECT_STREQ(buf, "1.48");
}

}  // namespace
}  // namespace kavo::cmd
