#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/time.h"
#include "platform/timestamp.h"

namespace kavo::bench {

// A new folder named STEM-XXXXXX on tmpfs (/dev/shm) where there is one,
// else in the system's temporary directory; empty when none can be made.
inline std::string MakeScratchFolder(const std::string& stem) {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? "/dev/shm"
                                         : std::filesystem::temp_directory_path();
  std::string tmpl = (base / (stem + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

// `entries` finished entries of 2024 in kavo's JSON, 45 minutes apart, two
// tags each, and a third ("extra") on every third entry when `extraTag`.
inline std::string JsonHistory(int entries, bool extraTag) {
  std::string text = "[";
  const int64_t first = platform::Time::FromCalendar(2024, 1, 1, 8, 0).unixSeconds();
  const char* tags[] = {"work", "meeting", "client a", "Küche", "review"};
  const auto at = [](int64_t s) {
    return platform::FormatTimestamp(platform::Time::FromUnix(s, 0, platform::Zone::Local()));
  };
  for (int i = 0; i < entries; ++i) {
    const int64_t start = first + 2700LL * i;
    text += i == 0 ? "\n" : ",\n";
    text += R"({"start":")" + at(start) + R"(","end":")" + at(start + 1800) + R"(","tags":[")" +
            tags[i % 5] + R"(",")" + tags[(i + 2) % 5] + "\"" +
            (extraTag && i % 3 == 0 ? std::string(R"(,"extra")") : std::string()) + "]}";
  }
  return text + "\n]\n";
}

}  // namespace kavo::bench
