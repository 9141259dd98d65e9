#include "cmd/fuzzy_time.h"

#include <cstddef>
#include <cstdint>

namespace kavo::cmd {
namespace {

// The instant whose wall clock at `offset` (seconds east of UTC) shows the
// date and the clock reading of `clock` in whole seconds, in the zone its
// timestamp text reads back with. Timestamp text holds whole minutes of
// offset and "Z" for none; it reads back in UTC for "Z", in the local zone
// where local time then has that offset, else in a fixed zone of it.
platform::Time atOffset(int64_t year, int month, int day, const platform::ParsedTime& clock,
                        int offset) {
  const int written = offset / 60 * 60;
  const platform::Time instant = platform::Time::FromCalendar(
      year, month, day, clock.hour, clock.minute, clock.second, 0, platform::Zone::Fixed(written));
  if (offset == 0) return instant.utc();
  if (platform::Zone::Local().offsetAt(instant.unixSeconds()) == written) return instant.local();
  return instant.in(platform::Zone::Fixed(written));
}

platform::Result<platform::Time> unparsable(std::string_view t) {
  return platform::Fail<platform::Time>(
      platform::Error::InvalidArgument("Unable to parse time: " + std::string(t)));
}

}  // namespace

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
  if (reading == nullptr) return unparsable(t);

  // The typed wall clock is put at the local offset of the moment of
  // parsing, in the zone that timestamp text of that instant reads back
  // with, so a parsed time and the same time loaded later compare and
  // render alike. Any typed offset or zone name is set aside.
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
  if (year < 0 || year > 9999) {
    // Only a dateless reading on such a day gets here; its timestamp text
    // would not have four digits of year and could not be read back.
    return unparsable(t);
  }
  const int offset = local_now.offset();
  platform::Time read = atOffset(year, month, day, *reading, offset);
  if (dateless) {
    // A dateless reading is 1 January of year 0 moved to today, offset
    // kept: it carries the zone that date reads with. Where the local zone
    // had another offset then (local mean time), that is a fixed offset
    // without a name, which the default time text shows twice.
    const platform::Time yearZero = atOffset(0, 1, 1, *reading, offset);
    if (!yearZero.zone().isLocal()) read = read.in(yearZero.zone());
  }
  // The zero point in time stands for "no time" (a running entry's end):
  // typed, it would stop nothing or make a finished entry running again.
  if (read.isZero()) return unparsable(t);
  return {read, platform::Error()};
}

platform::Result<platform::Time> parseFuzzyTime(const App& app, std::string_view t) {
  return parseFuzzyTime(app.fuzzyFormats.patterns(), currentTime(app), t);
}

std::optional<TimeRange> pullTimeRange(std::span<const platform::Pattern> formats,
                                       const platform::Time& now, std::string_view arg) {
  const std::size_t dash = arg.find('-');
  const std::string_view pieces[2] = {
      arg.substr(0, dash),
      arg.substr(dash + 1, arg.find('-', dash + 1) - (dash + 1)),
  };
  TimeRange range;
  platform::Time* ends[2] = {&range.first, &range.second};
  for (int i = 0; i < 2; ++i) {
    if (pieces[i].empty()) continue;
    platform::Result<platform::Time> t = parseFuzzyTime(formats, now, pieces[i]);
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
