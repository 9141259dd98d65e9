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

// The eight bytes at p, the first in the lowest bits.
uint64_t eightBytes(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// eightBytes of the eight characters of `text`, for constants.
constexpr uint64_t wordOf(const char (&text)[9]) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(text[i]);
  return v;
}

// Byte i of a word of eightBytes.
int byteOf(uint64_t w, int i) { return static_cast<int>((w >> (8 * i)) & 0xFF); }

// `c` in byte i of a word of eightBytes.
constexpr uint64_t byteAt(char c, int i) {
  return uint64_t{static_cast<unsigned char>(c)} << (8 * i);
}
constexpr uint64_t kEveryByte = 0x0101010101010101;

// Whether the bytes of w under `digitBytes` are ASCII digits and those
// under `seps` are those of `want`; `digits` then holds each digit's value
// in its byte, and 0 in every other byte.
bool digitsBetween(uint64_t w, uint64_t digitBytes, uint64_t seps, uint64_t want,
                   uint64_t& digits) {
  digits = (w ^ (kEveryByte * '0')) & digitBytes;
  // A byte of 0..9 stays below 0x80 when 0x76 is added; any other value
  // has its top bit set before or after (a carry out of such a byte only
  // reaches bytes already judged by it).
  return (w & seps) == want && (((digits + kEveryByte * 0x76) | digits) & (kEveryByte * 0x80)) == 0;
}

// The digits of a word of digitsBetween read in pairs: byte i holds ten
// times digit i plus digit i + 1 (no byte exceeds 99, so none carries).
uint64_t pairsOf(uint64_t digits) { return digits * 10 + (digits >> 8); }

// Added to a word of pairsOf, sets the top bit of byte i exactly where
// that byte's pair exceeds `most` (in a word of pairsOf no byte has it).
constexpr uint64_t overAt(int most, int i) { return uint64_t(127 - most) << (8 * i); }
constexpr uint64_t kTopBits = kEveryByte * 0x80;

// "hh:mm:ss" (bytes 11..18 of the stored form) and the offset's "ss+hh:mm"
// (17..24): digits but at bytes 2 and 5, pairs at 0, 3 and 6.
constexpr uint64_t kClockDigits = ~(byteAt('\xff', 2) | byteAt('\xff', 5));

// What timestamp text in exactly the form kavo writes says, all in range:
// what the general pattern reads from such text, without its
// per-character machinery (every stored entry is read through here twice).
struct StoredForm {
  int64_t unixSeconds;  // the instant
  int offset;           // seconds east of UTC
  bool utc;             // written with "Z"
};

// The day and the offset of the last stored forms read on this thread, by
// their bytes, each judged and worked out when first met. An entry's start
// and end, and entries next to each other, mostly fall on one day, and a
// history has few offsets. They start as a day and an offset that are
// right, so that they need no mark of being set.
struct KnownParts {
  uint64_t dayHead = wordOf("1970-01-");  // bytes 0..7
  uint64_t dayTail = wordOf("0-01-01T");  // bytes 3..10
  int64_t midnight = 0;                   // of that day, in unix seconds
  uint64_t zone = wordOf("+00:00\0\0");   // bytes 19..24, the offset
  int offset = 0;                         // its seconds east of UTC
};
// Initial-exec: the layers are built position-independent, and the general
// model would make this a call.
[[gnu::tls_model("initial-exec")]] thread_local KnownParts t_known;

// Reads t into f when it is in the stored form and its day and offset are
// those of t_known; false otherwise (readNewForm then judges those). Only
// "hh:mm:ss" and the zone's bytes are looked at; the rest is compared.
inline bool readKnownForm(std::string_view t, StoredForm& f) {
  const size_t n = t.size();
  if (n != 20 && n != 25) return false;
  const char* p = t.data();
  const KnownParts& known = t_known;
  if (eightBytes(p) != known.dayHead || eightBytes(p + 3) != known.dayTail) return false;
  f.utc = n == 20;
  if (f.utc) {
    if (p[19] != 'Z') return false;
    f.offset = 0;
  } else {
    if (eightBytes(p + 17) >> 16 != known.zone) return false;
    f.offset = known.offset;
  }
  uint64_t clock = 0;
  if (!digitsBetween(eightBytes(p + 11), kClockDigits, ~kClockDigits,
                     byteAt(':', 2) | byteAt(':', 5), clock)) {
    return false;
  }
  clock = pairsOf(clock);
  if ((clock + (overAt(23, 0) | overAt(59, 3) | overAt(59, 6))) & kTopBits) return false;
  f.unixSeconds = known.midnight + byteOf(clock, 0) * 3600 + byteOf(clock, 3) * 60 +
                  byteOf(clock, 6) - f.offset;
  return true;
}

// readKnownForm of a text whose day or offset may be new: they are judged
// and, when right, kept in t_known. False for any text not in the stored
// form, which then goes the general way.
[[gnu::noinline]] bool readNewForm(std::string_view t, StoredForm& f) {
  const size_t n = t.size();
  if (n != 20 && n != 25) return false;
  const char* p = t.data();
  // "YYYY-MM-" and "DDT".
  const uint64_t head = eightBytes(p);
  const uint64_t dateSeps = byteAt('\xff', 4) | byteAt('\xff', 7);
  uint64_t date = 0, day = 0;
  if (!digitsBetween(head, ~dateSeps, dateSeps, byteAt('-', 4) | byteAt('-', 7), date) ||
      !digitsBetween(eightBytes(p + 8), 0xFFFF, byteAt('\xff', 2), byteAt('T', 2), day)) {
    return false;
  }
  date = pairsOf(date);
  const int year = byteOf(date, 0) * 100 + byteOf(date, 2);
  const int month = byteOf(date, 5);
  const int dayOfMonth = byteOf(pairsOf(day), 0);
  if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > DaysInMonth(year, month)) {
    return false;
  }
  // "+hh:mm" or "-hh:mm" (bytes 19..24), in the word of "ss+hh:mm".
  uint64_t zone = 0;
  const uint64_t zoneText = n == 25 ? eightBytes(p + 17) : 0;
  if (n == 25) {
    if ((p[19] != '+' && p[19] != '-') ||
        !digitsBetween(zoneText, kClockDigits & ~uint64_t{0xFFFFFF}, byteAt('\xff', 5),
                       byteAt(':', 5), zone)) {
      return false;
    }
    zone = pairsOf(zone);
    if ((zone + (overAt(23, 3) | overAt(59, 6))) & kTopBits) return false;
  }
  KnownParts& known = t_known;
  known.dayHead = head;
  known.dayTail = eightBytes(p + 3);
  known.midnight = Time::FromFieldsInRange(year, month, dayOfMonth, 0, 0, 0, 0).unixSeconds();
  if (n == 25) {
    const int east = byteOf(zone, 3) * 3600 + byteOf(zone, 6) * 60;
    known.zone = zoneText >> 16;
    known.offset = p[19] == '-' ? -east : east;
  }
  return readKnownForm(t, f);
}

// The instant read, in the zone the text names: UTC for "Z", the local
// zone when the offset is the local one at that instant, else a fixed zone
// of the offset.
Time inWrittenZone(Time instant, int offset, bool utc) {
  if (utc) return instant;
  if (Zone::Local().offsetAt(instant.unixSeconds()) == offset) return instant.in(Zone::Local());
  return instant.in(Zone::Fixed(offset));
}

// The time that a text read by readKnownForm or readNewForm names.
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
  if (StoredForm f; readKnownForm(text, f) || readNewForm(text, f)) return storedTime(f);
  return parseAnyForm(text);
}

Result<Time> ParseTimestampGenerally(std::string_view text) { return parseAnyForm(text); }

namespace {

// ReadTimestampInstant of a text of a new day or offset, or of another
// form: out of line, so that the known forms' path makes no call.
[[gnu::noinline]] bool readInstantOfNewForm(std::string_view text, Time& instant) {
  if (StoredForm f; readNewForm(text, f)) {
    instant = Time::FromUnixInRange(f.unixSeconds);
    return true;
  }
  Result<Time> read = parseAnyForm(text);
  if (read.ok()) instant = read.value.utc();
  return read.ok();
}

}  // namespace

bool ReadTimestampInstant(std::string_view text, Time& instant) {
  if (StoredForm f; readKnownForm(text, f)) {
    instant = Time::FromUnixInRange(f.unixSeconds);
    return true;
  }
  return readInstantOfNewForm(text, instant);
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
