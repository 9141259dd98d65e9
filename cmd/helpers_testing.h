#pragma once

// Test support for the argument helpers and renderings: an App over string
// streams, a fixed clock and an empty environment, with the accepted time
// formats installed, in a pinned local zone. Header-only, for tests.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/app.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/pattern.h"
#include "platform/time.h"

namespace kavo::cmd::testing {

// Sets the process's local zone (each test runs in its own process).
inline void PinZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// Pins the zone when constructed: declare it before members whose
// construction reads local time.
struct ZonePin {
  explicit ZonePin(const char* tz) { PinZone(tz); }
};

// A local wall-clock reading.
inline platform::Time Local(int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return platform::Time::FromCalendar(y, mo, d, h, mi, s, 0, platform::Zone::Local());
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kavo-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct TestApp {
  explicit TestApp(platform::Time now) : clock(now) {
    for (std::string_view text : platform::AcceptedFormats()) app.fuzzyFormats.emplace_back(text);
  }

  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  platform::FixedClock clock;
  platform::MapEnv env;
  Context ctx{in, out, err, clock, env};
  App app{ctx};
};

}  // namespace kavo::cmd::testing
