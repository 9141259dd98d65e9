/*
 * Writes times and periods as English words from fixed name tables. TimeInWords splits a time into
 * its civil fields and formats them, and PeriodInWords joins two such texts. The abbreviation
 * functions return pointers to string literals, which stay valid for the whole run and must not be
 * freed.
 */
#include "tools/report/period_words.h"

#include <cinttypes>
#include <cstdio>

namespace kavo::tools::report {
namespace {

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

std::string TimeInWords(const platform::Time& t) {
  const platform::CivilTime c = t.civil();
  char buf[128];
  // Adding 11 turns months 1 to 12 into indexes 0 to 11: March is (3 + 11) % 12 = 2.
  std::snprintf(buf, sizeof buf, "%s %d %s %" PRId64 ", %02d:%02d", kWeekdays[c.weekday % 7], c.day,
                kMonths[(c.month + 11) % 12], c.year, c.hour, c.minute);
  return buf;
}

std::string PeriodInWords(const platform::Time& from, const platform::Time& to) {
  if (from.isZero()) return "up to " + TimeInWords(to);
  return TimeInWords(from) + " to " + TimeInWords(to);
}

const char* MonthAbbreviation(int month) { return kMonthAbbreviations[(month + 11) % 12]; }
const char* WeekdayAbbreviation(int weekday) {
  // C++ remainders keep the sign, so the added 7 lifts a negative one into range: -1 gives (-1 +
  // 7) % 7 = 6, "Sat".
  return kWeekdayAbbreviations[(weekday % 7 + 7) % 7];
}

}  // namespace kavo::tools::report
