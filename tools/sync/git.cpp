/*
 * Finds the git program and runs it as a child process, collecting its output and exit status.
 * Git::Find fixes the program's path and environment once; run adds the folder and hands over to
 * runHere, which starts the child, lets drain read both pipes to their end and only then waits for
 * it. A git that ran and failed is still a good Result, with a non-zero status, so callers have to
 * look at both the Result and GitOutput::ok. A failed exec shows up as status 127.
 */
#include "tools/sync/git.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

extern char** environ;

namespace kavo::tools::sync {
namespace {

using platform::Error;

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to git counts. The S_ISREG test is needed because a folder named
  // git can pass the X_OK test.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string findOnPath(const std::string& path) {
  size_t begin = 0;
  // The `<=` lets an empty last element be seen: for "/bin:" the second round starts at 5, the
  // size, and looks in ".", as an empty PATH element means the current folder.
  while (begin <= path.size()) {
    size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(begin, end - begin);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/git";
    if (isExecutableFile(candidate)) return candidate;
    begin = end + 1;
  }
  return "";
}

// Reads both pipes to their end, whichever git fills first.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  // Reading one pipe to its end first could hang: git would block on the other once it was full,
  // and never close the first. Both descriptors are closed here, not by the caller.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed write end may show as POLLHUP alone, so that has to lead to a read as well; the
      // read then returns 0 and the pipe is closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can be waited for alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
}

}  // namespace

std::string GitOutput::reason() const {
  const std::string& text = err.empty() ? out : err;
  // Trailing newlines and spaces are skipped first: "warning: x\nfatal: y\n" gives "fatal: y".
  // Text of nothing else gives the status instead.
  size_t end = text.find_last_not_of("\n ");
  if (end == std::string::npos) return "git ended with status " + std::to_string(status);
  size_t begin = text.rfind('\n', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return text.substr(begin, end + 1 - begin);
}

platform::Result<Git> Git::Find(const platform::Env& env, bool terminal) {
  std::string path = env.get("PATH");
  if (path.empty()) {
    const char* own = ::getenv("PATH");
    path = own ? own : "/usr/bin:/bin";
  }
  Git git;
  git.program_ = findOnPath(path);
  if (git.program_.empty()) return platform::Fail<Git>("kavo-sync needs git (apt install git)");
  git.terminal_ = terminal;
  // A map, so that a value set below replaces the inherited one and no name is passed twice.
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const std::string value = env.get(name);
    if (!value.empty()) vars[name] = value;
  }
  vars["PATH"] = path;
  vars["LC_ALL"] = "C";
  if (!terminal) {
    vars["GIT_TERMINAL_PROMPT"] = "0";
    // An ssh command already set in the environment is kept as it is.
    if (!vars.count("GIT_SSH_COMMAND")) vars["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes";
  }
  for (const auto& [name, value] : vars) git.environment_.push_back(name + "=" + value);
  return {std::move(git), Error()};
}

platform::Result<GitOutput> Git::run(const std::string& dir,
                                     const std::vector<std::string>& args) const {
  std::vector<std::string> all{"-C", dir};
  all.insert(all.end(), args.begin(), args.end());
  return runHere(all);
}

platform::Result<GitOutput> Git::runHere(const std::vector<std::string>& args) const {
  // No hooks (a repository's hooks are its author's programs) and no
  // housekeeping started in the background, which would outlive the sync.
  std::vector<std::string> words{
      "git", "-c", "core.hooksPath=/dev/null", "-c", "maintenance.auto=false", "-c", "gc.auto=0"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `words`, which must not change from here until the child has called exec.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  std::vector<std::string> envCopy = environment_;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto began = std::chrono::steady_clock::now();
  int outPipe[2], errPipe[2];
  // With O_CLOEXEC the child's original pipe ends close at exec; the copies dup2 makes as 1 and 2
  // stay open.
  if (::pipe2(outPipe, O_CLOEXEC) != 0)
    return platform::Fail<GitOutput>("pipe: " + std::string(std::strerror(errno)));
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return platform::Fail<GitOutput>("pipe: " + std::string(std::strerror(errno)));
  }
  // The child dies with this process (a kill -9 of kavo-sync must not
  // leave a git running on in the clone, holding its locks while the next
  // sync starts); vfork, since the child only sets that and execs.
  const char* program = program_.c_str();
  // Worked out before vfork, because the child borrows this process's memory and should do as
  // little as possible in it.
  const bool quietInput = !terminal_;
  const pid_t parent = ::getpid();
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come; a changed
    // parent id shows that.
    if (::getppid() != parent) ::_exit(127);
    if (quietInput) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, 0);
    }
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::execve(program, argv.data(), envp.data());
    ::_exit(127);
  }
  // errno is saved before the closes can change it. This process must close its write ends, or
  // drain would never see the pipes end.
  const int rc = pid < 0 ? errno : 0;
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return platform::Fail<GitOutput>("cannot run " + program_ + ": " + std::strerror(rc));
  }
  GitOutput result;
  drain(outPipe[0], errPipe[0], result.out, result.err);
  int status = 0;
  // Waiting comes after drain, since a git blocked on a full pipe would never exit.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (spent_) *spent_ += std::chrono::steady_clock::now() - began;
  return {std::move(result), Error()};
}

}  // namespace kavo::tools::sync
