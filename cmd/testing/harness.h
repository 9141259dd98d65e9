#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"

namespace kavo::cmd::testing {

// A fresh directory made with mkdtemp under $TMPDIR (or /tmp), removed with
// everything in it when the object goes away. path() is empty if it could
// not be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs kavo in-process through run() against fakes: a fixed clock, a MapEnv
// whose HOME and XDG_CONFIG_HOME point into a temporary directory, standard
// input from a string and captured standard output and error. Each Run()
// starts with empty output buffers; the temporary directory (and with it
// any configuration or database written) persists across Run() calls of
// one harness.
class Harness {
 public:
  Harness();

  // Runs kavo with `args` (the words after the program name) and returns
  // its exit code; out() and err() then hold what it printed.
  int Run(const std::vector<std::string>& args, const std::string& input = "");

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  platform::FixedClock& clock() { return clock_; }
  platform::MapEnv& env() { return env_; }
  const std::string& home() const { return dir_.path(); }

 private:
  TempDir dir_;
  platform::FixedClock clock_;
  platform::MapEnv env_;
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// What a run of the real kavo binary left behind.
struct ProcessResult {
  int exit_code = -1;  // -1 when the process could not be run or was killed
  std::string out;
  std::string err;
};

// Runs the program at `binary` (tests pass KAVO_BINARY) with `args`,
// standard input from `input`, and exactly the environment `env` (nothing
// inherited).
ProcessResult RunKavoBinary(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = "");

}  // namespace kavo::cmd::testing
