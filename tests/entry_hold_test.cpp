// How long kavo holds its database files: a command that changes entries
// from its first read to its last write, so that another invocation cannot
// come in between; config, help and fuzzyparse not at all after start-up;
// and a file named twice only once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cmd/run.h"
#include "platform/file.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

// A moment of one invocation at which it stops for a while: it tells the
// waiting side through a pipe, then sleeps, so that another invocation
// runs in between (if it can get the files).
class Pause {
 public:
  Pause() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pause() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void hit() const {
    (void)!write(fds_[1], "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // True when hit() was called within ten seconds.
  bool waitForHit() const {
    pollfd p{fds_[0], POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A clock that pauses at its n-th reading.
class PausingClock final : public platform::Clock {
 public:
  PausingClock(const platform::Clock& base, const Pause& pause, int n)
      : base_(base), pause_(pause), n_(n) {}
  platform::Time now() const override {
    if (++calls_ == n_) pause_.hit();
    return base_.now();
  }

 private:
  const platform::Clock& base_;
  const Pause& pause_;
  int n_;
  mutable int calls_ = 0;
};

// Output that calls `probe` before each piece written to it.
class ProbingBuf final : public std::stringbuf {
 public:
  explicit ProbingBuf(std::function<void()> probe) : probe_(std::move(probe)) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    probe_();
    return std::stringbuf::xsputn(s, n);
  }
  int_type overflow(int_type c) override {
    probe_();
    return std::stringbuf::overflow(c);
  }
  int_type underflow() override {
    probe_();
    return std::stringbuf::underflow();
  }

 private:
  std::function<void()> probe_;
};

class EntryHoldTest : public KavoE2E {
 protected:
  // Runs `kavo args` in a child process whose standard output (out) or
  // clock (the n-th reading) pauses; once it pauses, runs `then` here and
  // returns the child's exit code.
  int runPausedBeside(const std::vector<std::string>& args, int clockReading,
                      const std::function<void()>& then) {
    Pause pause;
    const pid_t child = fork();
    if (child == 0) {
      PausingClock clock(harness().clock(), pause, clockReading);
      ProbingBuf outBuf([&, first = true]() mutable {
        if (clockReading == 0 && first) pause.hit();
        first = false;
      });
      std::ostream out(&outBuf);
      std::istringstream in;
      std::ostringstream err;
      cmd::Context ctx{in, out, err, clock, harness().env()};
      _exit(cmd::run(args, ctx));
    }
    EXPECT_GT(child, 0);
    EXPECT_TRUE(pause.waitForHit()) << "the paused invocation never paused";
    then();
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // True when nothing holds the lock of the database file `name`.
  bool lockable(const char* name) {
    auto f = platform::PosixFileSystem()->Open(configDir() + "/" + name, 0600);
    if (!f.ok()) return false;
    auto taken = f.value->TryLock(true);
    return taken.ok() && taken.value;
  }
};

// archive loads the entries, prints, then archives them; a stop that came
// in between used to be overwritten by the stale running copy, archived as
// a running timer with its stop time lost.
TEST_F(EntryHoldTest, StopBesideArchiveWaitsAndLosesNothing) {
  runOk({"start", "9:00", "+a"});
  const int archived = runPausedBeside({"archive", "2030-01-01"}, 0, [&] {
    EXPECT_EQ(run({"stop"}), (Outcome{0, "Stopped: 09:00 - 14:00 ( 5h  0m  0s)  [ a ] \n"}));
  });
  EXPECT_EQ(archived, 1);  // the running entry cannot be archived
  EXPECT_EQ(stored(TypeArchive), Lines{});
  EXPECT_EQ(stored(TypeCurrent), Lines{});
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T14:00:00+01:00 [ a ]"});
}

// stop reads its time argument after it has loaded the running entries; a
// mod that came in between used to be lost, or to leave the entry running
// in "current" beside its stopped copy in "recent".
TEST_F(EntryHoldTest, ModBesideStopWaitsAndLosesNothing) {
  runOk({"start", "9:00", "+a"});
  const int stopped = runPausedBeside({"stop", "17:00"}, 2, [&] {
    EXPECT_EQ(run({"mod", "@0", "+x"}).code, 0);
  });
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(stored(TypeCurrent), Lines{});
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T17:00:00+01:00 [ a x ]"});
}

// config may wait for an answer on standard input, help and fuzzyparse
// only print: none of them holds a database file while it reads or
// prints. A stop prints while it holds the main file, which shows the
// probe sees a hold.
TEST_F(EntryHoldTest, ConfigHelpAndFuzzyparseHoldNoFileAfterStartUp) {
  runOk({"start", "9:00"});
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool holds;
  };
  const Case cases[] = {
      {{"config", "reset"}, "n\n", false},
      {{"config", "list"}, "", false},
      {{"help"}, "", false},
      {{"fuzzyparse", "9:00"}, "", false},
      {{"stop"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    int probes = 0, held = 0;
    auto probe = [&] {
      ++probes;
      held += !lockable("kavo.db") || !lockable("kavoarch.db");
    };
    ProbingBuf inBuf(probe), outBuf(probe);
    inBuf.str(c.input);
    std::istream in(&inBuf);
    std::ostream out(&outBuf);
    std::ostringstream err;
    cmd::Context ctx{in, out, err, harness().clock(), harness().env()};
    cmd::run(c.args, ctx);
    EXPECT_GT(probes, 0);
    EXPECT_EQ(held > 0, c.holds) << held << " of " << probes;
  }
}

// Two names for one file (a symbolic link, a hard link) are one file: the
// archive is then kept in the main file, and no invocation waits for its
// own lock.
TEST_F(EntryHoldTest, AnArchiveNameLeadingToTheMainFileIsHeldOnce) {
  for (const char* kind : {"symbolic", "hard"}) {
    SCOPED_TRACE(kind);
    resetHome();
    ASSERT_EQ(runBinary({"status"}).exit_code, 0);
    const std::string main = configDir() + "/kavo.db";
    const std::string other = configDir() + "/other.db";
    ASSERT_EQ(std::string(kind) == "hard" ? link(main.c_str(), other.c_str())
                                          : symlink(main.c_str(), other.c_str()),
              0);
    cmd::testing::RunLimits limits;
    limits.deadline = std::chrono::seconds(10);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"config", "dbarchname=other.db"},
             {"add", "20240305T0900-20240305T1000", "+a"},
             {"archive", "20240306"},
             {"start", "20240305T1100"},
             {"list"},
             {"delete", "@1"},
         }) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const cmd::testing::ProcessResult r = runBinary(args, limits);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 0) << r.out;
    }
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavo.db", sink);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(db.value->LoadTimeEntryCollection(TypeArchive).Length(), 0);
    EXPECT_EQ(db.value->LoadTimeEntryCollection(TypeCurrent).Length(), 1);
  }
}

}  // namespace
}  // namespace kavo::testing
