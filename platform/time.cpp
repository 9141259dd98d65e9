#include "platform/time.h"

#include <limits>
#include <type_traits>

namespace kavo::platform {

namespace {

// Wide enough that no sum of calendar fields, however wild, overflows; the
// results are clamped to int64 at the end.
__extension__ typedef __int128 Wide;

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Calendar arithmetic in Wide, or in int64_t where the caller knows that
// it cannot overflow (it is several times cheaper).
template <typename Int>
Int floorDiv(Int a, std::type_identity_t<Int> b) {
  Int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

template <typename Int>
Int floorMod(Int a, std::type_identity_t<Int> b) {
  return a - floorDiv(a, b) * b;
}

int64_t clamp64(Wide v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, day
// 1..31), counted in 400-year eras of 146097 days with years starting in
// March so that the leap day comes last.
template <typename Int>
Int daysFromCivil(Int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const Int era = floorDiv<Int>(y, 400);
  const int yoe = static_cast<int>(y - era * 400);                  // 0..399
  const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0..365
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0..146096
  return era * 146097 + doe - 719468;
}

struct Ymd {
  int64_t year;
  int month;
  int day;
};

template <typename Int>
Ymd civilFromDays(Int z) {
  z += 719468;
  const Int era = floorDiv<Int>(z, 146097);
  const int doe = static_cast<int>(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return Ymd{clamp64(era * 400 + yoe + (m <= 2 ? 1 : 0)), m, d};
}

// The instant whose wall clock in `zone` reads `wall` (seconds since the
// epoch as if the zone were UTC).
int64_t resolveWall(int64_t wall, const Zone& zone) {
  if (zone.isUTC()) return wall;
  if (zone.isFixed()) return clamp64(Wide(wall) - zone.fixedOffset());
  // The offset that applies is the one in force at the answer, which is not
  // known yet: guess with the offset at the wall reading itself; if the
  // guess lands on the other side of a change, the offset found there
  // decides (a skipped reading so moves forward past the gap).
  const int off1 = zone.offsetAt(wall);
  const int64_t t1 = clamp64(Wide(wall) - off1);
  const int off2 = zone.offsetAt(t1);
  if (off2 == off1) return t1;
  return clamp64(Wide(wall) - off2);
}

Time fromWide(Wide year, Wide month, Wide day, Wide hour, Wide minute, Wide second, Wide nanos,
              const Zone& zone) {
  const Wide m0 = month - 1;
  year += floorDiv(m0, 12);
  const int m = static_cast<int>(floorMod(m0, 12)) + 1;
  // Years beyond this already lie far outside the int64 range of seconds;
  // clamping keeps the era arithmetic well inside 128 bits.
  constexpr Wide kYearLimit = Wide(1) << 60;
  if (year > kYearLimit) year = kYearLimit;
  if (year < -kYearLimit) year = -kYearLimit;
  const Wide days = daysFromCivil(year, m, 1) + (day - 1);
  Wide secs = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  secs += floorDiv(nanos, kNanosPerSecond);
  const int ns = static_cast<int>(floorMod(nanos, kNanosPerSecond));
  const int64_t unix = resolveWall(clamp64(secs), zone);
  return Time::FromUnix(unix, ns, zone);
}

}  // namespace

Time Time::FromUnix(int64_t unix_seconds, int64_t nanos, Zone zone) {
  const Wide sec = Wide(unix_seconds) + floorDiv(nanos, kNanosPerSecond);
  const int ns = static_cast<int>(floorMod(nanos, kNanosPerSecond));
  const int64_t clamped = clamp64(sec);
  return Time(clamped, clamped == sec ? ns : 0, std::move(zone));
}

Time Time::FromFieldsInRange(int year, int month, int day, int hour, int minute, int second,
                             int offset) {
  // daysFromCivil for years from 0, without eras: years counted from
  // March are moved up by one era of 400 years (146097 days), so that even
  // January of year 0 (year -1 from March) counts as a positive year and
  // the leap days before it are plain divisions.
  const uint32_t y = static_cast<uint32_t>(year + 400 - (month <= 2 ? 1 : 0));
  const uint32_t m = static_cast<uint32_t>(month > 2 ? month - 3 : month + 9);  // from March
  const uint32_t doy = (153 * m + 2) / 5 + static_cast<uint32_t>(day) - 1;
  const int64_t days =
      int64_t{y} * 365 + y / 4 - y / 100 + y / 400 + doy - (int64_t{719468} + 146097);
  return Time(days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset, 0, Zone::UTC());
}

Time Time::FromCalendar(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                        int64_t second, int64_t nanosecond, Zone zone) {
  return fromWide(year, month, day, hour, minute, second, nanosecond, zone);
}

namespace {

// The fields of the instant `sec` seen at `offset`, in arithmetic of Int.
template <typename Int>
void fillCivil(CivilTime& c, int64_t sec) {
  const Int local = Int(sec) + c.offset;
  const Int days = floorDiv<Int>(local, kSecondsPerDay);
  const int secs_of_day = static_cast<int>(local - days * kSecondsPerDay);
  const Ymd ymd = civilFromDays<Int>(days);
  c.year = ymd.year;
  c.month = ymd.month;
  c.day = ymd.day;
  c.hour = secs_of_day / 3600;
  c.minute = secs_of_day / 60 % 60;
  c.second = secs_of_day % 60;
  // 1970-01-01 was a Thursday.
  c.weekday = static_cast<int>(floorMod<Int>(days + 4, 7));
  c.yearday = static_cast<int>(days - daysFromCivil<Int>(Int(ymd.year), 1, 1)) + 1;
}

}  // namespace

CivilTime Time::civil() const {
  CivilTime c;
  c.offset = zone_.offsetAt(sec_);
  c.nanosecond = nsec_;
  // Far from the limits of int64_t (within some 10^11 years of year 1970)
  // nothing below can overflow it.
  constexpr int64_t kNarrow = int64_t{1} << 62;
  if (sec_ > -kNarrow && sec_ < kNarrow) {
    fillCivil<int64_t>(c, sec_);
  } else {
    fillCivil<Wide>(c, sec_);
  }
  return c;
}

Time Time::addDate(int64_t years, int64_t months, int64_t days) const {
  const CivilTime c = civil();
  return fromWide(Wide(c.year) + years, Wide(c.month) + months, Wide(c.day) + days, c.hour,
                  c.minute, c.second, c.nanosecond, zone_);
}

Time Time::add(Duration d) const {
  const Wide total = Wide(nsec_) + d.nanoseconds() % kNanosPerSecond;
  const Wide sec =
      Wide(sec_) + d.nanoseconds() / kNanosPerSecond + floorDiv(total, kNanosPerSecond);
  const int64_t clamped = clamp64(sec);
  int ns = static_cast<int>(floorMod(total, kNanosPerSecond));
  if (clamped != sec) ns = sec > 0 ? static_cast<int>(kNanosPerSecond - 1) : 0;
  return Time(clamped, ns, zone_);
}

Duration Time::sub(const Time& other) const {
  // Instants within about 285 years of each other (what a listing compares
  // for every entry) fit plain 64-bit nanoseconds; others are worked out
  // wide and saturate.
  constexpr int64_t kNarrowSeconds = 9'000'000'000;
  int64_t seconds = 0;
  if (!__builtin_sub_overflow(sec_, other.sec_, &seconds) && seconds < kNarrowSeconds &&
      seconds > -kNarrowSeconds) {
    return Duration(seconds * kNanosPerSecond + (nsec_ - other.nsec_));
  }
  const Wide ns = (Wide(sec_) - other.sec_) * kNanosPerSecond + (nsec_ - other.nsec_);
  return Duration(clamp64(ns));
}

}  // namespace kavo::platform
