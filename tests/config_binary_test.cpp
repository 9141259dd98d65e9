// The settings file through the real binary: several kavo at once, and the
// files a user may put in its place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "tests/e2e_fixture.h"

namespace kavo::testing {
namespace {

namespace fs = std::filesystem;

class ConfigBinaryTest : public KavoE2E {
 protected:
  std::string configFile() { return configDir() + "/kavo.toml"; }
  std::string setting(const std::string& key) {
    platform::Result<config::Config> cfg = config::NewConfig("kavo", harness().env());
    EXPECT_TRUE(cfg.ok()) << cfg.err.message();
    return cfg.value.Get(key);
  }
};

// Rounds of the writer below: a few hundred, fewer where every process
// start costs several times as much.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kWriterRounds = 60;
#else
constexpr int kWriterRounds = 200;
#endif

// While one kavo rewrites the settings again and again, other kavo start
// and read them, and this process reads them over and over: each must
// find the whole file, never an empty one, which made a starting kavo fill
// in the default directory, write it back and so lose the user's.
TEST_F(ConfigBinaryTest, ConcurrentRunsNeverLoseTheDatabaseDirectory) {
  const std::string data = harness().home() + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(runBinary({"config", "dbdir=" + data}).exit_code, 0);
  // That first run made them in the default place; a run that fell back to
  // it would make them again.
  fs::remove(configDir() + "/kavo.db");
  fs::remove(configDir() + "/kavoarch.db");

  std::atomic<bool> writing{true};
  std::vector<std::string> writer_faults;
  std::thread writer([&] {
    for (int i = 1; i <= kWriterRounds; ++i) {
      const std::string step = std::to_string(i) + "m";
      const cmd::testing::ProcessResult r = runBinary({"config", "roundto=" + step});
      if (r.exit_code != 0 || r.out != "Rounding set to " + step + "\n" || !r.err.empty()) {
        writer_faults.push_back(step + ": " + r.out + r.err);
      }
    }
    writing = false;
  });
  int commands = 0;
  std::vector<std::string> command_faults;
  std::thread other_commands([&] {
    const std::vector<std::vector<std::string>> each = {{"config", "dbpath"}, {"status"}};
    while (writing) {
      const std::vector<std::string>& args = each[static_cast<size_t>(commands++) % each.size()];
      const cmd::testing::ProcessResult r = runBinary(args);
      const bool ok = r.exit_code == 0 && r.err.empty() &&
                      (args[0] != "config" || r.out == data + "/kavo.db\n");
      if (!ok) command_faults.push_back(args[0] + ": " + r.out + r.err);
    }
  });
  std::vector<std::string> load_faults;
  while (writing) {
    platform::Result<config::Config> cfg = config::NewConfig("kavo", harness().env());
    if (!cfg.ok() || cfg.value.Get("dbdir") != data + "/") {
      load_faults.push_back(cfg.err.message() + " dbdir=" + cfg.value.Get("dbdir"));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));  // leave the core to kavo
  }
  writer.join();
  other_commands.join();

  EXPECT_EQ(writer_faults, std::vector<std::string>{});
  EXPECT_EQ(command_faults, std::vector<std::string>{});
  EXPECT_EQ(load_faults, std::vector<std::string>{});
  EXPECT_GT(commands, 10) << "other commands ran beside the writer";
  EXPECT_EQ(setting("dbdir"), data + "/");
  EXPECT_EQ(setting("roundto"), std::to_string(kWriterRounds) + "m");
  EXPECT_FALSE(fs::exists(configDir() + "/kavo.db")) << "no run fell back to the default place";
}

TEST_F(ConfigBinaryTest, LinkedSettingsFileStaysLinked) {
  ASSERT_EQ(runBinary({"status"}).exit_code, 0);
  const std::string real = harness().home() + "/dotfiles-kavo.toml";
  fs::rename(configFile(), real);
  ASSERT_EQ(symlink(real.c_str(), configFile().c_str()), 0);
  EXPECT_EQ(runBinary({"config", "roundto=15m"}).out, "Rounding set to 15m\n");
  EXPECT_TRUE(fs::is_symlink(configFile()));
  EXPECT_EQ(fs::read_symlink(configFile()), real);
  EXPECT_EQ(setting("roundto"), "15m");
}

// Each refusal names what it refuses; nothing is stored, and kavo works on
// as before.
TEST_F(ConfigBinaryTest, RefusedAndFailedChangesEndWithOne) {
  ASSERT_EQ(runBinary({"status"}).exit_code, 0);
  const std::string before = setting("dbdir");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"config", "dbdir=/no/such/dir"}, "/no/such/dir is not a directory\n"},
      {{"config", "dbname=\xff"},
       "toml: the value of general.dbname is not valid UTF-8 and cannot be written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const cmd::testing::ProcessResult r = runBinary(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(setting("dbdir"), before);
    EXPECT_EQ(setting("dbname"), "kavo.db");
    EXPECT_EQ(runBinary({"config", "dbpath"}).out, before + "kavo.db\n");
  }
}

// A named pipe in place of the settings file made every run wait for a
// writer for ever.
TEST_F(ConfigBinaryTest, SettingsFileThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(runBinary({"status"}).exit_code, 0);
  fs::remove(configFile());
  ASSERT_EQ(mkfifo(configFile().c_str(), 0644), 0);
  const cmd::testing::ProcessResult r = runBinary({"config", "list"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, configFile() + " is not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(configFile()));
}

TEST_F(ConfigBinaryTest, HandEditedFileThatIsNoTomlIsKept) {
  ASSERT_EQ(runBinary({"status"}).exit_code, 0);
  const std::string text = "[general]\n\"\" = \"v\"\ndbname = \"mine.db\"\n";
  std::ofstream(configFile(), std::ios::trunc) << text;
  const cmd::testing::ProcessResult r = runBinary({"config", "dbpath"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Near line 2 (last key parsed 'general'): empty keys are not allowed\n"
            "Creating new config\n"
            "The unreadable file is kept as " +
                configFile() + ".bad\n" + configDir() + "/kavo.db\n");
  std::string kept;
  std::getline(std::ifstream(configFile() + ".bad"), kept, '\0');
  EXPECT_EQ(kept, text);
  EXPECT_EQ(runBinary({"config", "dbpath"}).out, configDir() + "/kavo.db\n") << "silent again";
}

}  // namespace
}  // namespace kavo::testing
