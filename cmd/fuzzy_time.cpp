#include "cmd/fuzzy_time.h"

#include <cstddef>
#include <cstdio>

#include "platform/timestamp.h"

namespace kavo::cmd {

platform::Time currentTime(const App& app) { return app.ctx.clock.now().local(); }

platform::Result<platform::Time> parseFuzzyTime(std::span<const platform::Pattern> formats,
                                                const platform::Time& now, std::string_view t) {
  const platform::ParsedTime* reading = nullptr;
  platform::Result<platform::ParsedTime> parsed;
  for (const platform::Pattern& pattern : formats) {
    parsed = pattern.parse(t);
    if (parsed.ok()) {
      reading = &parsed.value;
      break;
    }
  }
  if (reading == nullptr) {
    return platform::Fail<platform::Time>("Unable to parse time: " + std::string(t));
  }

  // Going through timestamp text puts the typed wall clock at the local
  // offset of the moment of parsing and gives the zone exactly as stored
  // entries read back, so a parsed time and the same time loaded later
  // compare and render alike. Any typed offset or zone name is set aside.
  const platform::Time local_now = now.local();
  int64_t year = reading->year;
  int month = reading->month;
  int day = reading->day;
  const bool dateless = year == 0 && month == 1 && day == 1;
  if (dateless) {
    // No date was typed (or 0000-01-01 was): today's date, same clock
    // reading and offset. Moving 1 January of year 0 by the years, months
    // and days of today lands exactly on today, so the date is put in
    // before the reading rather than added after it.
    platform::CivilTime today = local_now.civil();
    year = today.year;
    month = today.month;
    day = today.day;
  }
  // The offset as timestamp text ends with it: "Z", or +hh:mm / -hh:mm.
  static const platform::Pattern kOffset("Zoff");
  const std::string offset = kOffset.format(local_now);
  auto timestamp = [&](int64_t y, int mo, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(y), mo,
                  d, reading->hour, reading->minute, reading->second);
    return std::string(buf) + offset;
  };
  platform::Result<platform::Time> read = platform::ParseTimestamp(timestamp(year, month, day));
  if (dateless && read.ok()) {
    // A dateless reading is 1 January of year 0 moved to today, offset
    // kept: it carries the zone that date reads with. Where the local zone
    // had another offset then (local mean time), that is a fixed offset
    // without a name, which the default time text shows twice.
    platform::Result<platform::Time> yearZero = platform::ParseTimestamp(timestamp(0, 1, 1));
    if (yearZero.ok() && !yearZero.value.zone().isLocal()) {
      read.value = read.value.in(yearZero.value.zone());
    }
  }
  // The zero point in time stands for "no time" (a running entry's end):
  // typed, it would stop nothing or make a finished entry running again.
  if (read.ok() && read.value.isZero()) {
    return platform::Fail<platform::Time>("Unable to parse time: " + std::string(t));
  }
  return read;
}

platform::Result<platform::Time> parseFuzzyTime(const App& app, std::string_view t) {
  return parseFuzzyTime(app.fuzzyFormats.patterns(), currentTime(app), t);
}

std::optional<TimeRange> readTimeRange(const App& app, std::string_view arg) {
  const std::size_t dash = arg.find('-');
  const std::string_view pieces[2] = {
      arg.substr(0, dash),
      arg.substr(dash + 1, arg.find('-', dash + 1) - (dash + 1)),
  };
  TimeRange range;
  platform::Time* ends[2] = {&range.first, &range.second};
  for (int i = 0; i < 2; ++i) {
    if (pieces[i].empty()) continue;
    platform::Result<platform::Time> t = parseFuzzyTime(app, pieces[i]);
    if (!t.ok()) return std::nullopt;
    *ends[i] = t.value;
  }
  return range;
}

std::string friendlyFormatForTime(const platform::Time& now, const platform::Time& t) {
  platform::CivilTime a = t.civil();
  platform::CivilTime b = now.local().civil();
  if (a.year == b.year && a.month == b.month) {
    return a.day == b.day ? "hh:mm" : "MM/DD hh:mm";
  }
  return "YYYY-MM-DD hh:mm";
}

std::string friendlyFormatForTime(const App& app, const platform::Time& t) {
  return friendlyFormatForTime(currentTime(app), t);
}

}  // namespace kavo::cmd
