#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/duration.h"
#include "platform/zone.h"

namespace kavo::platform {

// The calendar reading of an instant in a zone (proleptic Gregorian; year 0
// exists and is a leap year, year -1 precedes it).
struct CivilTime {
  int64_t year = 1;
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int nanosecond = 0;  // 0..999999999
  int weekday = 1;     // 0 = Sunday .. 6 = Saturday
  int yearday = 1;     // 1..366
  int offset = 0;      // seconds east of UTC in force at the instant
};

// Calendar helpers (proleptic Gregorian). Inline: every stored timestamp
// read checks its day.
inline bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// Days of `month` (1..12) in `year`: 28..31; 0 for a month out of range.
inline int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// A point in time: seconds since the Unix epoch (int64) plus nanoseconds
// (0..999999999), together with the zone it is shown in. The zone changes
// only how the instant reads, never which instant it is.
//
// The zero point in time is 0001-01-01T00:00:00Z; a default-constructed
// Time is zero (in UTC). It stands for "no time at all".
class Time {
 public:
  Time() = default;

  // The instant `unix_seconds` + `nanos` (nanos is normalised into
  // 0..999999999, carrying into the seconds), shown in `zone`.
  static Time FromUnix(int64_t unix_seconds, int64_t nanos = 0, Zone zone = Zone::UTC());

  // The instant whose wall clock in `zone` reads the given fields. Fields
  // out of range are normalised the way the proleptic calendar counts on:
  // month 13 is January of the next year, day 0 the last day of the
  // previous month, hour 24 the next day's midnight, and so on (negative
  // values go back). Where the local wall clock is ambiguous or skipped
  // (daylight-saving changes) one of the offsets in force around that
  // reading is used. Results beyond the int64 range of seconds saturate.
  static Time FromCalendar(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                           int64_t minute = 0, int64_t second = 0, int64_t nanosecond = 0,
                           Zone zone = Zone::UTC());

  // The instant whose wall clock `offset` seconds east of UTC reads the
  // given fields, shown in UTC: FromCalendar's instant, in plain 64-bit
  // arithmetic, for reading many stored times. REQUIRES: fields in range
  // (year 0..9999, month 1..12, a day of that month, hour 0..23, minute
  // and second 0..59, |offset| below a day).
  static Time FromFieldsInRange(int year, int month, int day, int hour, int minute, int second,
                                int offset);
  // FromUnix(unix_seconds) without its checks, for reading many stored
  // times. REQUIRES: unix_seconds within the years 0..10000.
  static Time FromUnixInRange(int64_t unix_seconds) { return Time(unix_seconds, 0, Zone::UTC()); }

  // The point in time 0001-01-01T00:00:00Z (equal to Time()).
  static Time Zero() { return Time(); }

  // True for the instant 0001-01-01T00:00:00Z, whatever the zone.
  bool isZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

  int64_t unixSeconds() const { return sec_; }
  int nanosecond() const { return nsec_; }
  const Zone& zone() const { return zone_; }

  // The calendar reading in this Time's zone, at the offset in force at the
  // instant. civil() does the zone lookup once; the single-field accessors
  // each do it again.
  CivilTime civil() const;
  int day() const { return civil().day; }
  int hour() const { return civil().hour; }
  int minute() const { return civil().minute; }
  int second() const { return civil().second; }
  int weekday() const { return civil().weekday; }

  // Offset (seconds east of UTC) and abbreviation in force at the instant.
  ZoneInfo zoneInfo() const { return zone_.lookup(sec_); }
  int offset() const { return zoneInfo().offset; }

  // The same instant shown in another zone.
  Time in(Zone zone) const { return Time(sec_, nsec_, std::move(zone)); }
  Time utc() const { return in(Zone::UTC()); }
  Time local() const { return in(Zone::Local()); }

  // The date moved by whole years, months and days, keeping the clock
  // reading and the zone; the result is normalised like FromCalendar
  // (adding one month to 31 January gives 2 or 3 March).
  Time addDate(int64_t years, int64_t months, int64_t days) const;

  // The instant moved by `d` (saturating at the int64 range of seconds).
  Time add(Duration d) const;

  // this - other as a Duration, saturating at Duration::Max()/Min().
  Duration sub(const Time& other) const;

  // Comparisons by instant only; the zones do not matter.
  bool before(const Time& o) const { return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_); }
  bool after(const Time& o) const { return o.before(*this); }
  bool equal(const Time& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }
  friend bool operator==(const Time& a, const Time& b) { return a.equal(b); }
  friend bool operator<(const Time& a, const Time& b) { return a.before(b); }
  friend bool operator>(const Time& a, const Time& b) { return b.before(a); }
  friend bool operator<=(const Time& a, const Time& b) { return !b.before(a); }
  friend bool operator>=(const Time& a, const Time& b) { return !a.before(b); }

  // Unix seconds of 0001-01-01T00:00:00Z.
  static constexpr int64_t kZeroUnix = -62135596800;

 private:
  Time(int64_t sec, int nsec, Zone zone) : sec_(sec), nsec_(nsec), zone_(std::move(zone)) {}

  int64_t sec_ = kZeroUnix;
  int nsec_ = 0;
  Zone zone_;
};

// Writes DefaultTimeText(t) (timestamp.h), so that test failures show times
// readably.
std::ostream& operator<<(std::ostream& os, const Time& t);

}  // namespace kavo::platform
