#pragma once

// What the companion fuzz targets share: a configuration home of their
// own (made once per process, under the system's temporary directory), a
// fixed clock, and in-process runs of a companion with captured streams.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/timestamp.h"

namespace kavo::fuzzing {

class CompanionWorld {
 public:
  CompanionWorld() {
    std::string pattern = std::filesystem::temp_directory_path() / "kavo-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home_ = pattern;
    dir_ = home_ + "/kavo";
    if (platform::MakeDirectory(dir_, 0700)) std::abort();
    env_.set("XDG_CONFIG_HOME", home_);
    env_.set("HOME", home_);
    clock_.set(platform::ParseTimestamp("2024-03-05T14:00:00+01:00").value);
  }

  const std::string& dir() const { return dir_; }

  // Runs `program` with `args` and `input` on standard input; the exit code.
  int run(const std::function<int(const std::vector<std::string>&, cmd::Context&)>& program,
          const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, clock_, env_};
    const int code = program(args, ctx);
    if (code < 0 || code > 2) std::abort();
    return code;
  }

 private:
  std::string home_, dir_;
  platform::MapEnv env_;
  platform::FixedClock clock_;
};

}  // namespace kavo::fuzzing
