#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/testing/pin_zone.h"
#include "platform/testing/temp_dir.h"
#include "platform/time.h"

namespace kavo::cmd::testing {

using platform::testing::TempDir;

using platform::testing::PinZone;

// A wall-clock reading in the current local zone.
platform::Time Local(int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0);

#ifdef KAVO_SOURCE_DIR
// The text of a file of the source tree, `relative` to its root; empty when
// it cannot be read. Inline: only test sources know KAVO_SOURCE_DIR.
inline std::string ReadSourceFile(const std::string& relative) {
  return platform::ReadFile(std::string(KAVO_SOURCE_DIR) + "/" + relative).value;
}
#endif

// Runs kavo in-process through run() against fakes: a fixed clock, a MapEnv
// whose HOME and XDG_CONFIG_HOME point into a temporary directory, standard
// input from a string and captured standard output and error. Each Run()
// starts with empty output buffers; the temporary directory (and with it
// any configuration or database written) persists across Run() calls of
// one harness. Files go through the operating system's file system unless
// a test hands another one to useFileSystem.
class Harness {
 public:
  Harness();

  // Runs kavo with `args` (the words after the program name) and returns
  // its exit code; out() and err() then hold what it printed.
  int Run(const std::vector<std::string>& args, const std::string& input = "");

  // The settings and database files of later runs go through `fs` (null:
  // the operating system's files again), which must outlive those runs.
  void useFileSystem(platform::FileSystem* fs) { fs_ = fs; }

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  platform::FixedClock& clock() { return clock_; }
  platform::MapEnv& env() { return env_; }
  const std::string& home() const { return dir_.path(); }

 private:
  TempDir dir_;
  platform::FixedClock clock_;
  platform::MapEnv env_;
  platform::FileSystem* fs_ = nullptr;
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// What a run of the real kavo binary left behind.
struct ProcessResult {
  int exit_code = -1;      // -1 when the process could not be run or was killed
  bool killed = false;     // ended by a signal
  bool timed_out = false;  // killed at the deadline
  std::chrono::milliseconds took{0};
  std::string out;
  std::string err;
};

// How a run of the binary is limited.
struct RunLimits {
  // The largest file the process may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored, so that writes beyond it fail with "File too large" as on a
  // full disk.
  std::optional<uint64_t> file_size;
  // The most address space the process may take (RLIMIT_AS), so that a
  // test can make it run out of memory.
  std::optional<uint64_t> address_space;
  // Killed (SIGKILL) this long after it started, unless it ended before.
  std::optional<std::chrono::microseconds> kill_after;
  // Killed when it has not ended by then (timed_out).
  std::chrono::milliseconds deadline{60000};
};

// Runs the program at `binary` (tests pass KAVO_BINARY) with `args`,
// standard input from `input`, and exactly the environment `env` (nothing
// inherited).
ProcessResult RunKavoBinary(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = "", const RunLimits& limits = {});

}  // namespace kavo::cmd::testing
