/*
 * Turns a time into a 16-character UTC text and back, checking the shape and each field's range
 * before a time is built.
 */
#include "tools/common/compact_time.h"

#include <cstdio>

#include "tools/common/terminal_text.h"

namespace kavo::tools {
namespace {

// The digits text[pos, pos+len) as a number, or -1 when one is no digit.
int digitsAt(std::string_view text, size_t pos, size_t len) {
  // Reads without a bounds check, so the caller must have made sure that pos + len lies within the
  // text.
  int n = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

std::string FormatCompactUtc(const platform::Time& t) {
  const platform::CivilTime c = t.utc().civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld%02d%02dT%02d%02d%02dZ", static_cast<long long>(c.year),
                c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

platform::Result<platform::Time> ParseCompactUtc(std::string_view text) {
  auto bad = [&] {
    return platform::Fail<platform::Time>("not a time of the form YYYYMMDDThhmmssZ: " +
                                          QuoteForTerminal(text));
  };
  // The length is tested first because the index reads here and in digitsAt rely on it.
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return bad();
  const int year = digitsAt(text, 0, 4);
  const int month = digitsAt(text, 4, 2);
  const int day = digitsAt(text, 6, 2);
  const int hour = digitsAt(text, 9, 2);
  const int minute = digitsAt(text, 11, 2);
  const int second = digitsAt(text, 13, 2);
  // The -1 of digitsAt falls below every lower bound. The month is checked before DaysInMonth is
  // asked, and 20230229 fails there since that February has 28 days.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return bad();
  }
  const platform::Time utc = platform::Time::FromCalendar(year, month, day, hour, minute, second);
  return {utc.local(), platform::Error()};
}

}  // namespace kavo::tools
