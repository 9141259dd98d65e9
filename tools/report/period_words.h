#pragma once

#include <string>

#include "platform/time.h"
#include "tools/report/report_tally.h"

namespace kavo::tools::report {

// A point in time as people read it, in its own zone:
// "Sunday 31 March 2024, 00:00".
std::string TimeInWords(const platform::Time& t);

// The period of a report in words: "Sunday 31 March 2024, 00:00 to
// Wednesday 3 April 2024, 12:07", or "up to ..." for a range with an open
// start (`from` zero).
std::string PeriodInWords(const platform::Time& from, const platform::Time& to);

// "Jan" .. "Dec" and "Sun" .. "Sat", for the chart's labels.
const char* MonthAbbreviation(int month);
const char* WeekdayAbbreviation(int weekday);

}  // namespace kavo::tools::report
