#include "platform/timestamp.h"

#include <cstdlib>
#include <cstring>
#include <optional>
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

// The two decimal digits at t[at] as a number; -1 when they are not two
// digits.
int twoDigits(std::string_view t, size_t at) {
  const unsigned a = static_cast<unsigned char>(t[at]) - unsigned{'0'};
  const unsigned b = static_cast<unsigned char>(t[at + 1]) - unsigned{'0'};
  if (a > 9 || b > 9) return -1;
  return static_cast<int>(a * 10 + b);
}

// The fields of timestamp text in exactly the form kavo writes, all in
// range: what the general pattern reads from such text, without its
// per-character machinery (every stored entry is read through here twice).
// None for any other text, which then goes the general way.
struct StoredForm {
  int64_t midnight;  // unix seconds of the date's start in UTC
  int hour, minute, second;
  int offset;  // seconds east of UTC
  bool utc;    // written with "Z"
};

// The first ten bytes of t (its date) as two numbers, for comparing dates.
struct DateBytes {
  uint64_t head = 0;
  uint16_t tail = 0;
  bool operator==(const DateBytes&) const = default;
};
DateBytes dateBytes(std::string_view t) {
  DateBytes d;
  std::memcpy(&d.head, t.data(), sizeof d.head);
  std::memcpy(&d.tail, t.data() + sizeof d.head, sizeof d.tail);
  return d;
}

// The date of the last stored form read on this thread. An entry's start
// and end, and entries next to each other, mostly fall on one day, whose
// digits are then checked and counted once.
struct LastDate {
  DateBytes text;
  int64_t midnight = 0;
  bool set = false;
};
thread_local LastDate t_lastDate;

// The start of the date YYYY-MM-DD at the start of t (its dashes already
// checked) into f; false when it is no date.
bool readDate(std::string_view t, StoredForm& f) {
  LastDate& last = t_lastDate;
  const DateBytes text = dateBytes(t);
  if (!last.set || !(last.text == text)) {
    const int y1 = twoDigits(t, 0), y2 = twoDigits(t, 2);
    const int month = twoDigits(t, 5), day = twoDigits(t, 8);
    if (y1 < 0 || y2 < 0 || month < 1 || month > 12 || day < 1) return false;
    const int year = y1 * 100 + y2;
    if (day > DaysInMonth(year, month)) return false;
    last.text = text;
    last.midnight = Time::FromFieldsInRange(year, month, day, 0, 0, 0, 0).unixSeconds();
    last.set = true;
  }
  f.midnight = last.midnight;
  return true;
}

std::optional<StoredForm> readStoredForm(std::string_view t) {
  if (t.size() != 20 && t.size() != 25) return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') {
    return std::nullopt;
  }
  StoredForm f{};
  if (!readDate(t, f)) return std::nullopt;
  f.hour = twoDigits(t, 11);
  f.minute = twoDigits(t, 14);
  f.second = twoDigits(t, 17);
  if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59) {
    return std::nullopt;
  }
  f.utc = t.size() == 20;
  if (f.utc) {
    if (t[19] != 'Z') return std::nullopt;
    f.offset = 0;
    return f;
  }
  const int oh = twoDigits(t, 20), om = twoDigits(t, 23);
  if ((t[19] != '+' && t[19] != '-') || t[22] != ':' || oh < 0 || oh > 23 || om < 0 || om > 59) {
    return std::nullopt;
  }
  f.offset = (t[19] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  return f;
}

// The instant read, in the zone the text names: UTC for "Z", the local
// zone when the offset is the local one at that instant, else a fixed zone
// of the offset.
Time inWrittenZone(Time instant, int offset, bool utc) {
  if (utc) return instant;
  if (Zone::Local().offsetAt(instant.unixSeconds()) == offset) return instant.in(Zone::Local());
  return instant.in(Zone::Fixed(offset));
}

// The instant that fields read by readStoredForm name, in UTC.
Time storedInstant(const StoredForm& f) {
  return Time::FromUnixInRange(f.midnight + f.hour * 3600 + f.minute * 60 + f.second - f.offset);
}

// The time that fields read by readStoredForm name.
Result<Time> storedTime(const StoredForm& f) {
  const Time instant = storedInstant(f);
  if (f.utc) return {instant, {}};
  return {inWrittenZone(instant, f.offset, false), {}};
}

// ParseTimestamp of any other text, through the general pattern reader.
// Kept out of line, so that the stored form's path stays a small function.
[[gnu::noinline]] Result<Time> parseAnyForm(std::string_view text) {
  Result<ParsedTime> read = timestampPattern().parse(text);
  if (!read.ok()) return Fail<Time>(read.err);
  const ParsedTime& p = read.value;
  const bool utc = text.ends_with("Z");
  if (!utc) {
    // The offset is the last five characters, hh:mm; a zone made from an
    // offset beyond 23:59 could not be written back the same way.
    const std::string_view hm = text.substr(text.size() - 5);
    const int hours = (hm[0] - '0') * 10 + (hm[1] - '0');
    const int minutes = (hm[3] - '0') * 10 + (hm[4] - '0');
    if (hours > 23 || minutes > 59) {
      return Fail<Time>(Error::InvalidArgument("parsing time " + QuoteText(text) +
                                               ": time zone offset out of range"));
    }
  }
  const int offset = p.offset.value_or(0);
  const Time instant =
      Time::FromCalendar(p.year, p.month, p.day, p.hour, p.minute, p.second, p.nanosecond)
          .add(Duration(-int64_t{offset} * kSecond.nanoseconds()));
  return Result<Time>{inWrittenZone(instant, offset, utc), {}};
}

}  // namespace

std::string FormatTimestamp(const Time& t) {
  // The zero point in time stands for "no time"; it keeps one spelling
  // whatever zone it was converted to.
  if (t.isZero()) return "0001-01-01T00:00:00Z";
  return timestampPattern().format(t);
}

Result<Time> ParseTimestamp(std::string_view text) {
  if (const std::optional<StoredForm> f = readStoredForm(text)) return storedTime(*f);
  return parseAnyForm(text);
}

bool ReadTimestampInstant(std::string_view text, Time& instant) {
  if (const std::optional<StoredForm> f = readStoredForm(text)) {
    instant = storedInstant(*f);
    return true;
  }
  Result<Time> read = parseAnyForm(text);
  if (read.ok()) instant = read.value.utc();
  return read.ok();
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
