#pragma once

#include <optional>

#include "platform/env.h"

namespace kavo::tools::report {

// The first day of the week (0 = Sunday, 1 = Monday, ... 6 = Saturday) of
// the locale that governs dates in `env` (LC_ALL, else LC_TIME, else
// LANG), as the C library's locale data tells it; none when no such
// variable is set, the locale is not installed, or its data tells no
// plausible day. The process's own locale is left as it is.
std::optional<int> LocaleFirstWeekday(const platform::Env& env);

// The C library's two numbers for it: the first day of the week is day
// `firstWeekday` (1 = the day itself) counted from the date `week1stDay`
// (YYYYMMDD, 19971130 a Sunday in most locales). None for a date that is
// not one or a count outside 1..7.
std::optional<int> FirstWeekdayOf(long week1stDay, int firstWeekday);

}  // namespace kavo::tools::report
