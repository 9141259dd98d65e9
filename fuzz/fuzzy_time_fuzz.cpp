// Feeds arbitrary bytes to the fuzzy time parser: every accepted format is
// tried on every input, so this covers the pattern reader as users reach it.
// Any input must give a time or an error, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/fuzzy_time.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"

namespace {

const std::vector<kavo::platform::Pattern>& Formats() {
  static const std::vector<kavo::platform::Pattern> formats =
      kavo::platform::CompileAcceptedFormats();
  return formats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool zone_pinned = [] {
    // A zone with daylight-saving changes, so both offsets are exercised.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)zone_pinned;

  // The first byte picks "now" (winter or summer); the rest is the text.
  if (size == 0) {
    (void)kavo::cmd::parseFuzzyTime(Formats(), kavo::platform::Time::FromUnix(1709643600), "");
    return 0;
  }
  const int64_t now_unix = (data[0] & 1) ? 1719835200 : 1709643600;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto now = kavo::platform::Time::FromUnix(now_unix, 0, kavo::platform::Zone::Local());
  kavo::platform::Result<kavo::platform::Time> got =
      kavo::cmd::parseFuzzyTime(Formats(), now, text);
  if (got.ok()) {
    // A successful reading must be a usable point in time.
    std::string stamp = kavo::platform::FormatTimestamp(got.value);
    if (stamp.empty()) std::abort();
  } else if (got.err.message().empty() || !got.value.isZero()) {
    std::abort();
  }
  return 0;
}
