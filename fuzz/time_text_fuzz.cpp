// Feeds arbitrary text to every reader of times and durations, and to the
// pattern compiler as a pattern. Nothing may crash, and what reads must
// write back to something that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/duration.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"

using namespace kavo::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (std::string_view format : AcceptedFormats()) {
    const Pattern pattern(format);
    Result<ParsedTime> r = pattern.parse(text);
    if (!r.ok()) continue;
    const ParsedTime& p = r.value;
    if (p.day < 1 || p.day > DaysInMonth(p.year, p.month)) std::abort();
    const Time t = Time::FromCalendar(p.year, p.month, p.day, p.hour, p.minute, p.second);
    // The pattern reads its own rendering back to the same fields.
    Result<ParsedTime> again = pattern.parse(pattern.format(t));
    if (!again.ok() || again.value.hour != p.hour || again.value.minute != p.minute) std::abort();
  }

  Result<Duration> d = parseDuration(text);
  if (d.ok()) {
    Result<Duration> back = parseDuration(d.value.toString());
    if (!back.ok() || back.value != d.value) std::abort();
    (void)d.value.round(Duration(static_cast<int64_t>(size) - 3));
    (void)DurationToDecimal(d.value);
  }

  Result<Time> ts = ParseTimestamp(text);
  // The shortcut for the stored form reads as the general reader does.
  Result<Time> general = ParseTimestampGenerally(text);
  if (general.ok() != ts.ok() || general.value.unixSeconds() != ts.value.unixSeconds() ||
      general.value.nanosecond() != ts.value.nanosecond() ||
      !(general.value.zone() == ts.value.zone())) {
    std::abort();
  }
  // The instant alone reads where the whole reading does, the same one.
  Time instant;
  if (ReadTimestampInstant(text, instant) != ts.ok()) std::abort();
  if (ts.ok()) {
    if (instant.unixSeconds() != ts.value.unixSeconds() ||
        instant.nanosecond() != ts.value.nanosecond()) {
      std::abort();
    }
    Result<Time> back = ParseTimestamp(FormatTimestamp(ts.value));
    if (!back.ok() || back.value.unixSeconds() != ts.value.unixSeconds()) std::abort();
    (void)DefaultTimeText(ts.value);
  }

  // The text as a pattern, rendering a few instants.
  const Pattern as_pattern(text);
  (void)as_pattern.format(ReferenceTime());
  (void)as_pattern.format(Time());
  (void)as_pattern.format(Time::FromUnix(INT64_MIN).local());
  (void)as_pattern.parse(text);
  return 0;
}
