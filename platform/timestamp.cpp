#include "platform/timestamp.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The eight bytes at p, the first in the lowest bits.
uint64_t eightBytes(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Byte i of a word of eightBytes.
int byteOf(uint64_t w, int i) { return static_cast<int>((w >> (8 * i)) & 0xFF); }

// `c` in byte i of a word of eightBytes.
constexpr uint64_t byteAt(char c, int i) {
  return uint64_t{static_cast<unsigned char>(c)} << (8 * i);
}
constexpr uint64_t kEveryByte = 0x0101010101010101;

// Whether the bytes of w under `seps` are those of `want` and all its other
// bytes ASCII digits; `digits` then holds each digit's value in its byte.
bool digitsBetween(uint64_t w, uint64_t seps, uint64_t want, uint64_t& digits) {
  digits = (w ^ (kEveryByte * '0')) & ~seps;
  // A byte of 0..9 stays below 0x80 when 0x76 is added; any other value
  // has its top bit set before or after (a carry out of such a byte only
  // reaches bytes already judged by it).
  return (w & seps) == want && (((digits + kEveryByte * 0x76) | digits) & (kEveryByte * 0x80)) == 0;
}

// The two digits of a word of digitsBetween at byte i as a number.
int twoDigitsOf(uint64_t digits, int i) { return byteOf(digits, i) * 10 + byteOf(digits, i + 1); }

// What timestamp text in exactly the form kavo writes says, all in range:
// what the general pattern reads from such text, without its
// per-character machinery (every stored entry is read through here twice).
struct StoredForm {
  int64_t unixSeconds;  // the instant
  int offset;           // seconds east of UTC
  bool utc;             // written with "Z"
};

// The date of the last stored form read on this thread, by the words that
// hold its first ten bytes. An entry's start and end, and entries next to
// each other, mostly fall on one day, whose digits are then judged and its
// days counted once.
struct LastDate {
  uint64_t head = 0;  // YYYY-MM-
  uint16_t tail = 0;  // DD
  int64_t midnight = 0;
  bool set = false;
};
thread_local LastDate t_lastDate;

// The unix seconds of the start of the date YYYY-MM-DD held by `head` and
// the two lowest bytes of `clockText` (their digits judged already, in
// `clock`), kept as the last date read; -1 when it is no date (no midnight
// is -1: each is a whole number of days).
[[gnu::noinline]] int64_t newDate(uint64_t head, uint64_t clockText, uint64_t clock) {
  uint64_t date = 0;
  if (!digitsBetween(head, byteAt('\xff', 4) | byteAt('\xff', 7), byteAt('-', 4) | byteAt('-', 7),
                     date)) {
    return -1;
  }
  const int year = twoDigitsOf(date, 0) * 100 + twoDigitsOf(date, 2);
  const int month = twoDigitsOf(date, 5);
  const int day = twoDigitsOf(clock, 0);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return -1;
  const int64_t midnight = Time::FromFieldsInRange(year, month, day, 0, 0, 0, 0).unixSeconds();
  t_lastDate = {head, static_cast<uint16_t>(clockText), midnight, true};
  return midnight;
}

// Reads t into f when it is in the stored form; false for any other text,
// which then goes the general way.
bool readStoredForm(std::string_view t, StoredForm& f) {
  if (t.size() != 20 && t.size() != 25) return false;
  // "YYYY-MM-", "DDThh:mm" and ":ss" then "Z" or an offset.
  const uint64_t head = eightBytes(t.data()), clockText = eightBytes(t.data() + 8);
  uint64_t clock = 0;
  if (!digitsBetween(clockText, byteAt('\xff', 2) | byteAt('\xff', 5),
                     byteAt('T', 2) | byteAt(':', 5), clock) ||
      t[16] != ':') {
    return false;
  }
  const LastDate& last = t_lastDate;
  const int64_t midnight =
      last.set && last.head == head && last.tail == static_cast<uint16_t>(clockText)
          ? last.midnight
          : newDate(head, clockText, clock);
  const unsigned s1 = static_cast<unsigned char>(t[17]) - unsigned{'0'};
  const unsigned s2 = static_cast<unsigned char>(t[18]) - unsigned{'0'};
  const int hour = twoDigitsOf(clock, 3), minute = twoDigitsOf(clock, 6);
  if (midnight == -1 || s1 > 5 || s2 > 9 || hour > 23 || minute > 59) return false;
  f.utc = t.size() == 20;
  if (f.utc) {
    if (t[19] != 'Z') return false;
    f.offset = 0;
  } else {
    const int oh = twoDigits(t, 20), om = twoDigits(t, 23);
    if ((t[19] != '+' && t[19] != '-') || t[22] != ':' || oh < 0 || oh > 23 || om < 0 || om > 59) {
      return false;
    }
    f.offset = (t[19] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  }
  f.unixSeconds = midnight + hour * 3600 + minute * 60 + static_cast<int>(s1 * 10 + s2) - f.offset;
  return true;
}

// The instant read, in the zone the text names: UTC for "Z", the local
// zone when the offset is the local one at that instant, else a fixed zone
// of the offset.
Time inWrittenZone(Time instant, int offset, bool utc) {
  if (utc) return instant;
  if (Zone::Local().offsetAt(instant.unixSeconds()) == offset) return instant.in(Zone::Local());
  return instant.in(Zone::Fixed(offset));
}

// The time that a text read by readStoredForm names.
Result<Time> storedTime(const StoredForm& f) {
  const Time instant = Time::FromUnixInRange(f.unixSeconds);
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
  if (StoredForm f; readStoredForm(text, f)) return storedTime(f);
  return parseAnyForm(text);
}

bool ReadTimestampInstant(std::string_view text, Time& instant) {
  if (StoredForm f; readStoredForm(text, f)) {
    instant = Time::FromUnixInRange(f.unixSeconds);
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
