#include "tools/report/week_start.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <string>

#include "platform/time.h"

namespace kavo::tools::report {

std::optional<int> FirstWeekdayOf(long week1stDay, int firstWeekday) {
  // Some locales leave the date out and the C library then hands back
  // whatever lies there: only a date of the last two centuries counts.
  if (week1stDay < 19000101 || week1stDay > 20991231) return std::nullopt;
  if (firstWeekday < 1 || firstWeekday > 7) return std::nullopt;
  const int year = static_cast<int>(week1stDay / 10000);
  const int month = static_cast<int>(week1stDay / 100 % 100);
  const int day = static_cast<int>(week1stDay % 100);
  if (month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month)) {
    return std::nullopt;
  }
  const int base =
      platform::Time::FromCalendar(year, month, day, 12, 0, 0, 0, platform::Zone::UTC()).weekday();
  return (base + firstWeekday - 1) % 7;
}

std::optional<int> LocaleFirstWeekday(const platform::Env& env) {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    name = env.get(variable);
    if (!name.empty()) break;
  }
  if (name.empty()) return std::nullopt;
  locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  // The C library hands the date over as the pointer's own value.
  const long week1stDay =
      static_cast<long>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale)));
  const int first = nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale)[0];
  freelocale(locale);
  return FirstWeekdayOf(week1stDay, first);
}

}  // namespace kavo::tools::report
