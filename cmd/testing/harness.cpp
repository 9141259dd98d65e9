#include "cmd/testing/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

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
  in_.clear();
  in_.str(input);
  out_.str("");
  err_.str("");
  Context ctx{in_, out_, err_, clock_, env_};
  return run(args, ctx);
}

ProcessResult RunKavoBinary(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& input) {
  ProcessResult result;
  TempDir io;
  if (io.path().empty()) return result;
  const std::string in_path = io.path() + "/in";
  const std::string out_path = io.path() + "/out";
  const std::string err_path = io.path() + "/err";
  std::ofstream(in_path, std::ios::binary) << input;

  std::vector<std::string> argv_s = {binary};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = platform::ReadFile(out_path).value;
  result.err = platform::ReadFile(err_path).value;
  return result;
}

}  // namespace kavo::cmd::testing
