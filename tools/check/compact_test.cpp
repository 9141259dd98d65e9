// kavo-check --compact on a history most of which was archived: listings
// stay the same, the files shrink, and a kill at any moment leaves each
// file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "store/kv/check.h"
#include "store/kv/db.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"
#include "tools/check/check_command.h"
#include "tools/check/check_report.h"

extern char** environ;

namespace kavo::tools::check {
namespace {

namespace kv = store::kv;
using kv::testing::ReadFileBytes;
using timeentries::TagCollection;
using timeentries::TimeEntry;

// Fixture with two ways into the checker. check() calls runCheck inside the test process, so its
// output can be read, while the kill test starts the built kavo-check binary, since SIGKILL needs
// a process of its own.
class CompactCommandTest : public kavo::testing::KavoE2E {
 protected:
  std::string mainFile() { return configDir() + "/kavo.db"; }
  std::string archiveFile() { return configDir() + "/kavoarch.db"; }

  // The input stream is empty, so anything that reads from it meets end of file at once. The text
  // handed back is the whole of standard output followed by the whole of standard error, so it
  // does not show how the two were interleaved.
  int check(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::istringstream in;
    std::ostringstream o, e;
    cmd::Context ctx{in, o, e, clock(), harness().env()};
    const int code = runCheck(args, ctx);
    if (out) *out = o.str() + e.str();
    return code;
  }

  // 400 finished entries from January 1 to now, three a day, with one to
  // three tags, then all but the newest 60 archived; one timer running.
  void history() {
    runOk({"help"});  // the configuration and both files, as a first run makes them
    kv::Options fast;
    fast.no_sync = true;
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink, &fast);
    // ASSERT_* returns from the enclosing function, which must therefore be void; a failure here
    // ends history() and not the test that called it.
    ASSERT_TRUE(db.ok()) << sink.str();
    std::vector<TimeEntry> entries;
    for (int i = 0; i < 192; i++) {
      // A month is 84 entries, 28 days of three, so the day is valid in February too. The hours
      // are 8, 11 and 14. For i = 191 the month is 3, the day 1 + 23 / 3 = 8 and the hour 14.
      const int month = 1 + i / 84, day = 1 + (i % 84) / 3, hour = 8 + 3 * (i % 3);
      std::vector<std::string> tags{"t" + std::to_string(i % 5)};
      for (int t = 0; t < i % 3; t++) tags.push_back("x" + std::to_string(t));
      entries.emplace_back("u" + std::to_string(i), at(2024, month, day, hour, 0),
                           at(2024, month, day, hour, 50), std::make_shared<TagCollection>(tags));
      ASSERT_TRUE(db.value->SaveTimeEntry(entries.back()).ok());
    }
    // Writing i + 60 on the left keeps the unsigned arithmetic from wrapping if there were fewer
    // than 60 entries. With 192 entries, 0 to 131 are archived and 132 to 191 stay in the main
    // file.
    for (size_t i = 0; i + 60 < entries.size(); i++) {
      ASSERT_TRUE(db.value->ArchiveTimeEntry(entries[i]).ok());
    }
    ASSERT_TRUE(db.value
                    ->SaveTimeEntry(TimeEntry("run", at(2024, 3, 5, 13, 0), platform::Time(),
                                              std::make_shared<TagCollection>()))
                    .ok());
  }

  // What the user sees: every listing, the tags and the running timers.
  std::vector<std::string> views() {
    std::vector<std::string> out;
    // The first list is spelled out as a vector because nested braces alone give the compiler no
    // element type to deduce.
    for (std::vector<std::string> args : {std::vector<std::string>{"list"},
                                          {"list", ":ids"},
                                          {"list", ":day"},
                                          {"list", ":week"},
                                          {"list", ":month"},
                                          {"list", ":year"},
                                          {"list", "+t1"},
                                          {"tags"},
                                          {"status"}}) {
      const kavo::testing::Outcome o = run(args);
      // The exit code goes in front of the output, so a command that prints the same text but ends
      // differently also counts as a change.
      out.push_back(std::to_string(o.code) + "\n" + o.out);
    }
    return out;
  }

  // Gives the file's logical content after checking its structure and its meta pages. Callers
  // compare these trees instead of raw bytes because compaction rewrites the pages while the keys
  // and values must stay. A file that does not open records a failure and gives an empty tree,
  // since ASSERT_* cannot be used in a function that returns a value.
  kv::testing::Tree contents(const std::string& file) {
    auto db = kv::DB::Open(file, 0600);
    EXPECT_TRUE(db.ok()) << file << ": " << db.err.message();
    if (!db.ok()) return {};
    EXPECT_TRUE(kv::testing::CheckDB(*db.value).ok()) << file;
    EXPECT_TRUE(db.value->View([](kv::Tx& tx) { return kv::CheckMetaPages(tx); }).ok()) << file;
    return kv::testing::Dump(*db.value).value;
  }
};

TEST_F(CompactCommandTest, ListingsStayTheSameAndTheFilesShrink) {
  history();
  const std::vector<std::string> before = views();
  // The sizes are read after views(), because kavo commands commit to the files when they start,
  // and right before the compaction they are compared with.
  const size_t main_size = ReadFileBytes(mainFile()).size();
  const size_t arch_size = ReadFileBytes(archiveFile()).size();
  std::string out;
  ASSERT_EQ(check({"--compact"}, &out), 0) << out;
  EXPECT_NE(out.find("Compacted " + mainFile() + ": "), std::string::npos) << out;
  EXPECT_NE(out.find("; the old file is " + archiveFile() + ".bak\n"), std::string::npos) << out;
  // Archiving took 132 of the 192 entries out of the main file, so it must lose more than half its
  // size. The archive file gained those entries and need only become smaller.
  EXPECT_LT(ReadFileBytes(mainFile()).size(), main_size / 2);
  EXPECT_LT(ReadFileBytes(archiveFile()).size(), arch_size);
  EXPECT_EQ(views(), before);
  EXPECT_EQ(check({}, &out), 0) << out;
  // And kavo goes on using them.
  runOk({"stop"});
  EXPECT_EQ(check({}, &out), 0) << out;
}

// A main file that lost most of its pages to the freelist: kavo-check
// says what they cost and advises --compact, and says nothing more once
// compacted.
TEST_F(CompactCommandTest, ALongFreelistIsNamedWithItsCostUntilCompacted) {
  runOk({"help"});
  {
    kv::Options fast;
    fast.no_sync = true;
    auto db = kv::DB::Open(mainFile(), 0600, fast);
    ASSERT_TRUE(db.ok()) << db.err.message();
    // Page-sized values, then their bucket deleted: 1,200 pages free.
    ASSERT_TRUE(db.value
                    ->Update([](kv::Tx& tx) {
                      auto scratch = tx.CreateBucket("scratch");
                      if (!scratch.ok()) return scratch.err;
                      // Two values of 3,000 bytes do not fit in a page of 4,096, so each takes a
                      // leaf of its own. Starting at 10000 keeps the keys five digits long, so
                      // their byte order is the order of insertion.
                      for (int i = 0; i < 1200; i++) {
                        auto err =
                            scratch.value->Put(std::to_string(10000 + i), std::string(3000, 'x'));
                        if (!err.ok()) return err;
                      }
                      return platform::Error();
                    })
                    .ok());
    // The bucket is deleted in a second transaction, so its pages have already been committed to
    // the file when they are freed.
    ASSERT_TRUE(db.value->Update([](kv::Tx& tx) { return tx.DeleteBucket("scratch"); }).ok());
    ASSERT_TRUE(db.value->Close().ok());
  }
  std::string out;
  ASSERT_EQ(check({}, &out), 0) << out;
  // The prefix accepts 1,200 to 1,299 free pages, as the exact number also depends on pages other
  // than the 1,200 leaves.
  const std::string advice = mainFile() + ": 1,2";
  const size_t at = out.find(advice);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  // The pages in use are few; the list takes three pages of 4,096 bytes.
  EXPECT_NE(line.find(" free pages beside "), std::string::npos) << line;
  EXPECT_TRUE(
      line.ends_with(" in use: every kavo command writes their list (3 pages, 12,288 "
                     "bytes) at each of its three start-up commits; kavo-check --compact "
                     "removes them"))
      << line;
  EXPECT_EQ(out.find(archiveFile() + ": "), std::string::npos) << out;
  ASSERT_EQ(check({"--compact"}, &out), 0) << out;
  ASSERT_EQ(check({}, &out), 0) << out;
  EXPECT_EQ(out.find("free pages"), std::string::npos) << out;
}

// Both conditions are tested at their edges. Pages in use are the total less the free ones: 500
// free of 1,000 leaves 500 in use and gives no advice, while 501 against 499 does, provided the
// list takes more than one page.
TEST(FreePagesAdviceTest, OnlyWhereFreePagesOutnumberThoseInUseAndNeedMoreThanAPage) {
  struct Case {
    uint64_t pages, free, freelist;
    bool advised;
  } cases[] = {
      {1000, 499, 2, false},  // fewer free than in use
      {1000, 500, 2, false},  // as many
      {1000, 501, 2, true},   // more
      {1000, 900, 1, false},  // a list of one page costs what any list does
      {103000, 102020, 200, true},
  };
  for (const Case& c : cases) {
    FileReport f;
    f.path = "k.db";
    f.pages = store::kv::CheckStats{};
    f.pages->pages = c.pages;
    f.pages->free_pages = c.free;
    f.pages->freelist_pages = c.freelist;
    f.pages->page_size = 4096;
    const std::string got = FreePagesAdvice(f);
    EXPECT_EQ(!got.empty(), c.advised) << c.pages << " " << c.free << " " << c.freelist;
    // The full text is compared for the large case, where the numbers need grouping: 103,000 -
    // 102,020 = 980 pages in use, and 200 * 4,096 = 819,200 bytes.
    if (c.pages == 103000) {
      EXPECT_EQ(got,
                "k.db: 102,020 free pages beside 980 in use: every kavo command writes their list "
                "(200 pages, 819,200 bytes) at each of its three start-up commits; kavo-check "
                "--compact removes them\n");
    }
  }
  FileReport unchecked;  // a file whose structure failed: nothing known
  EXPECT_EQ(FreePagesAdvice(unchecked), "");
}

// Real kills of the real program at moments spread over its whole run.
TEST_F(CompactCommandTest, AKillAtAnyMomentLeavesEachFileWhole) {
  history();
  // The trees are what every round must still find; the bytes are what restore() puts back.
  const kv::testing::Tree main_tree = contents(mainFile());
  const kv::testing::Tree arch_tree = contents(archiveFile());
  const std::string main_bytes = ReadFileBytes(mainFile());
  const std::string arch_bytes = ReadFileBytes(archiveFile());
  const std::string program = std::string(KAVO_BINARY_DIR) + "/kavo-check";
  std::vector<std::string> env_text;
  for (const auto& [k, v] : binaryEnv("Europe/Berlin")) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers are taken in a second loop, once env_text has stopped growing, because a
  // reallocation would move the strings and leave earlier pointers dangling. env_text must also
  // outlive the last spawn.
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = "--compact";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  // Starts one compaction and returns without waiting, so the caller must reap the pid. Standard
  // output is discarded and standard error is inherited. posix_spawn reports failure through its
  // return value, not errno.
  auto spawn = [&]() {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  // Puts back the two uncompacted files and nothing else, so whatever else a killed run leaves in
  // the directory is still there in the next round.
  auto restore = [&]() {
    kv::testing::WriteFileBytes(mainFile(), main_bytes);
    kv::testing::WriteFileBytes(archiveFile(), arch_bytes);
  };
  // How long a whole run takes.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(spawn(), &status, 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const int64_t span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  // The fixed seed gives the same jitter sequence in every execution; the moment a kill lands
  // still varies with the machine.
  std::mt19937 rng(18);
  int killed = 0;
  for (int round = 0; round < 24; round++) {
    restore();
    const pid_t pid = spawn();
    // The delay grows by a twentieth of the measured run, plus up to 199 microseconds. With a span
    // of 40,000, round 5 waits at least 10,000 and round 23 at least 46,000, so the last rounds
    // reach past the usual end.
    std::this_thread::sleep_for(
        std::chrono::microseconds(span * round / 20 + static_cast<int64_t>(rng() % 200)));
    // The child may have exited already. Until waitpid reaps it, its pid cannot be reused, so the
    // signal cannot hit another process; the wait must therefore come after the kill.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) killed++;
    SCOPED_TRACE("round " + std::to_string(round));
    // The same tree is expected whether the kill came before or after a file was replaced, as
    // compaction keeps the content.
    EXPECT_EQ(kv::testing::Diff(main_tree, contents(mainFile())), "");
    EXPECT_EQ(kv::testing::Diff(arch_tree, contents(archiveFile())), "");
  }
  // Without a run that was really cut short, the rounds above would have proved nothing about
  // kills.
  EXPECT_GT(killed, 0);
  // A copy left by a killed run is no obstacle.
  restore();
  std::string out;
  EXPECT_EQ(check({"--compact"}, &out), 0) << out;
}

}  // namespace
}  // namespace kavo::tools::check
