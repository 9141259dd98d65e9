// Weeks from Sunday or from Monday: :week and --by week under
// --week-start, and the default the locale gives.
#include <gtest/gtest.h>

#include "tools/report/report_history_fixture.h"
#include "tools/report/week_start.h"

namespace kavo::tools::report {
namespace {

using ReportWeekStartTest = ReportHistoryTest;

TEST_F(ReportWeekStartTest, WeekOnASundayAndOnAMonday) {
  struct Case {
    int day;  // of March/April 2024: 31 March a Sunday, 1 April a Monday
    const char* start;
    const char* from;
    const char* weekOfOps;  // --by week: the week of Sunday's entry
  } cases[] = {
      {31, "sunday", "2024-03-31T00:00:00+01:00", "2024-03-31"},
      {31, "monday", "2024-03-25T00:00:00+01:00", "2024-03-25"},
      {1, "sunday", "2024-03-31T00:00:00+01:00", "2024-03-31"},
      {1, "monday", "2024-04-01T00:00:00+02:00", "2024-03-25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + " " + c.start);
    if (c.day == 31) {
      setNow(2024, 3, 31, 12, 0);
    } else {
      setNow(2024, 4, 1, 12, 0);
    }
    EXPECT_EQ(json({":week", "--week-start", c.start})["from"], c.from);
    const nlohmann::json weeks =
        json({"--by", "week", "--week-start", c.start, "20240325-20240402", "+ops"});
    ASSERT_EQ(weeks["rows"].size(), 1u);
    EXPECT_EQ(weeks["rows"][0]["week"], c.weekOfOps);
  }
  // Saturday's hour and Sunday's ops are one Monday week, two Sunday weeks.
  EXPECT_EQ(json({"--by", "week", "--week-start", "monday", "20240325-20240401"})["rows"].size(),
            1u);
  EXPECT_EQ(json({"--by", "week", "--week-start", "sunday", "20240325-20240401"})["rows"].size(),
            2u);
}

TEST_F(ReportWeekStartTest, TheDefaultIsTheLocalesFirstWeekdayElseSunday) {
  setNow(2024, 4, 1, 12, 0);  // a Monday
  for (const char* locale : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(locale);
    harness().env().set("LC_ALL", locale);
    EXPECT_EQ(report({":week"}).out.substr(0, 16), "2024/03/31 00:00");
  }
  struct Case {
    long week1stDay;
    int firstWeekday;
    std::optional<int> first;
  } cases[] = {
      {19971130, 1, 0},  // Sunday, as the C locale says
      {19971130, 2, 1},  // Monday, as most of Europe's locales say
      {19971130, 7, 6},  // Saturday
      {19971201, 1, 1},  // counted from a Monday
      {19971130, 0, std::nullopt},
      {19971130, 8, std::nullopt},
      {19971131, 1, std::nullopt},
      {5494758039266311226, 1, std::nullopt},  // what a locale without the date hands back
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstWeekdayOf(c.week1stDay, c.firstWeekday), c.first)
        << c.week1stDay << " " << c.firstWeekday;
  }
}

}  // namespace
}  // namespace kavo::tools::report
