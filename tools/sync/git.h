#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"

namespace kavo::tools::sync {

// What one git command printed and how it ended.
struct GitOutput {
  int status = -1;  // the exit status; -1 when ended by a signal
  std::string out;
  std::string err;
  bool ok() const { return status == 0; }
  // git's own reason, its last line of standard error (or of standard
  // output when that is empty).
  std::string reason() const;
};

// Runs the git program with an argument vector, never through a shell.
// Every command runs with hooks switched off (a repository's hooks are
// its author's programs), in the C locale (so that its words can be
// recognised), and, when standard input is not a terminal, with
// GIT_TERMINAL_PROMPT=0 and ssh in batch mode and standard input from
// /dev/null, so that a sync started by a timer fails instead of waiting
// for a password. HOME, XDG_CONFIG_HOME and PATH come from `env` where it
// sets them (the user's git settings are read from there); the rest of
// the process's environment is passed on.
class Git {
 public:
  // The git program on PATH; "kavo-sync needs git (apt install git)" when
  // there is none.
  [[nodiscard]] static platform::Result<Git> Find(const platform::Env& env, bool terminal);

  // `git -C dir args...`. Fails only when git could not be started.
  [[nodiscard]] platform::Result<GitOutput> run(const std::string& dir,
                                                const std::vector<std::string>& args) const;

  // From now on, adds the time every git command takes to *spent (for a
  // benchmark that shows git's part apart).
  void countTimeIn(std::chrono::nanoseconds* spent) { spent_ = spent; }

  // The same without -C, for clone.
  [[nodiscard]] platform::Result<GitOutput> runHere(const std::vector<std::string>& args) const;

 private:
  std::string program_;
  std::vector<std::string> environment_;
  bool terminal_ = false;
  std::chrono::nanoseconds* spent_ = nullptr;
};

}  // namespace kavo::tools::sync
