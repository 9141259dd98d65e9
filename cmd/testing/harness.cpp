/*
 * Drives kavo for tests in two ways. The harness calls run() inside the test process with string
 * streams, a settable clock and a map environment, which its constructor prepares and successive
 * runs share. The other way forks and executes a real binary, with its standard streams redirected
 * to temporary files, then polls until the child is reaped and reads those files back.
 */
#include "cmd/testing/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cmd/run.h"
#include "platform/fs.h"

namespace kavo::cmd::testing {

platform::Time Local(int64_t y, int mo, int d, int h, int mi, int s) {
  return platform::Time::FromCalendar(y, mo, d, h, mi, s, 0, platform::Zone::Local());
}

Harness::Harness() {
  env_.set("HOME", dir_.path());
  env_.set("XDG_CONFIG_HOME", dir_.path() + "/config");
  // An existing configuration home, as on any set-up machine: start-up
  // makes only the kavo directory inside it.
  std::error_code ec;
  std::filesystem::create_directory(dir_.path() + "/config", ec);
  // A Tuesday afternoon.
  clock_.set(Local(2024, 3, 5, 15, 4, 5));
}

int Harness::Run(const std::vector<std::string>& args, const std::string& input) {
  // A previous run may have read to the end; str() replaces the text but leaves the eof and fail
  // bits set, so they are cleared separately.
  in_.clear();
  in_.str(input);
  out_.str("");
  err_.str("");
  Context ctx{in_, out_, err_, clock_, env_, fs_ != nullptr ? *fs_ : *platform::PosixFileSystem()};
  return run(args, ctx);
}

ProcessResult RunKavoBinary(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, const std::string& input,
                            const RunLimits& limits) {
  ProcessResult result;
  TempDir io;
  if (io.path().empty()) return result;
  const std::string in_path = io.path() + "/in";
  const std::string out_path = io.path() + "/out";
  const std::string err_path = io.path() + "/err";
  // The unnamed stream is closed at the end of this statement, so the input is completely written
  // before the child opens it.
  std::ofstream(in_path, std::ios::binary) << input;

  std::vector<std::string> argv_s = {binary};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // These pointers refer into argv_s, which must not change from here on. Both arrays are built
  // before the fork because allocating in the child would not be async-signal-safe.
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limits.file_size) {
      // An ignored signal stays ignored across execve, as do the limits.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
    }
    if (limits.address_space) {
      const rlimit lim{*limits.address_space, *limits.address_space};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  // Polled, more rarely the longer it runs: many runs may wait at once.
  std::chrono::microseconds pause(50);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // An interrupted wait is retried; zero means the child still runs.
    if (done < 0 && errno != EINTR) return result;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    auto next = pause;
    // After a kill the loop goes on until waitpid reaps the child. Checked before the deadline, so
    // a requested kill does not set timed_out.
    if (limits.kill_after && elapsed >= *limits.kill_after) {
      kill(pid, SIGKILL);
    } else if (elapsed >= limits.deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
    } else if (limits.kill_after) {
      // Shortens only this sleep: with kill_after at 120 µs and 50 elapsed, it sleeps 70 instead
      // of 100.
      next = std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(
                                 *limits.kill_after - elapsed));
    }
    std::this_thread::sleep_for(next);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  // A child ended by a signal keeps exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.killed = WIFSIGNALED(status);
  result.out = platform::ReadFile(out_path).value;
  result.err = platform::ReadFile(err_path).value;
  return result;
}

}  // namespace kavo::cmd::testing
