#include "platform/timestamp.h"

#include <cstdlib>
#include <ostream>

#include "platform/pattern.h"
#include "platform/time_quote.h"

namespace kavo::platform {

namespace {

constexpr std::string_view kTimestampPattern = "YYYY-MM-DDThh:mm:ssZoff";

const Pattern& timestampPattern() {
  static const Pattern pattern(kTimestampPattern);
  return pattern;
}

void appendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// +hhmm / -hhmm; the seconds of odd historical offsets are not shown.
std::string compactOffset(int offset) {
  std::string out(1, offset < 0 ? '-' : '+');
  const int minutes = std::abs(offset) / 60;
  appendTwo(out, minutes / 60 % 100);
  appendTwo(out, minutes % 60);
  return out;
}

}  // namespace

std::string FormatTimestamp(const Time& t) {
  // The zero point in time stands for "no time"; it keeps one spelling
  // whatever zone it was converted to.
  if (t.isZero()) return "0001-01-01T00:00:00Z";
  return timestampPattern().format(t);
}

Result<Time> ParseTimestamp(std::string_view text) {
  Result<ParsedTime> read = timestampPattern().parse(text);
  if (!read.ok()) return Fail<Time>(read.err.message());
  const ParsedTime& p = read.value;
  const bool utc = text.ends_with("Z");
  if (!utc) {
    // The offset is the last five characters, hh:mm; a zone made from an
    // offset beyond 23:59 could not be written back the same way.
    const std::string_view hm = text.substr(text.size() - 5);
    const int hours = (hm[0] - '0') * 10 + (hm[1] - '0');
    const int minutes = (hm[3] - '0') * 10 + (hm[4] - '0');
    if (hours > 23 || minutes > 59) {
      return Fail<Time>("parsing time " + QuoteText(text) + ": time zone offset out of range");
    }
  }
  const int offset = p.offset.value_or(0);
  const Time instant =
      Time::FromCalendar(p.year, p.month, p.day, p.hour, p.minute, p.second, p.nanosecond)
          .add(Duration(-int64_t{offset} * kSecond.nanoseconds()));
  if (utc) return Result<Time>{instant, {}};
  if (Zone::Local().offsetAt(instant.unixSeconds()) == offset) {
    return Result<Time>{instant.in(Zone::Local()), {}};
  }
  return Result<Time>{instant.in(Zone::Fixed(offset)), {}};
}

std::string DefaultTimeText(const Time& t) {
  static const Pattern pattern("YYYY-MM-DD hh:mm:ss");
  std::string out = pattern.format(t);
  if (int ns = t.nanosecond(); ns != 0) {
    std::string frac = std::to_string(1'000'000'000 + ns).substr(1);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  const ZoneInfo info = t.zoneInfo();
  const std::string offset = compactOffset(info.offset);
  out += " " + offset + " ";
  out += info.abbreviation.empty() ? offset : info.abbreviation;
  return out;
}

std::ostream& operator<<(std::ostream& os, const Time& t) { return os << DefaultTimeText(t); }

}  // namespace kavo::platform
