/*
 * Turns the totals of a tally into report rows and writes durations and shares as text. RowsOf
 * takes either the tags or the periods of the tally, as the grouping asks, and keeps their order;
 * a period row gets a label for people, a key for scripts and its leading tags. The rows carry the
 * durations as tallied. Rounding to a step waits until HoursText or HmmText writes one, and
 * ShareText divides the durations it is given without such a step.
 */
#include "tools/report/report_rows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace kavo::tools::report {
namespace {

using platform::Duration;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string dateText(const Date& d, const char* pattern) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, d.year, d.month, d.day);
  return buf;
}

std::string periodLabel(const Date& first, GroupBy by) {
  char buf[96];
  switch (by) {
    case GroupBy::Week: {
      // Six days on may pass the end of the month: from 2024/03/31 the day is 37, which
      // FromCalendar carries over to 04/06.
      const platform::CivilTime last =
          platform::Time::FromCalendar(first.year, first.month, first.day + 6, 12, 0, 0, 0,
                                       platform::Zone::UTC())
              .civil();
      std::snprintf(buf, sizeof buf, "%04" PRId64 "/%02d/%02d - %02d/%02d", first.year, first.month,
                    first.day, last.month, last.day);
      return buf;
    }
    case GroupBy::Month:
      std::snprintf(buf, sizeof buf, "%04" PRId64 "/%02d", first.year, first.month);
      return buf;
    default:
      return std::string(kWeekdays[first.weekday % 7]) + " " +
             dateText(first, "%04" PRId64 "/%02d/%02d");
  }
}

std::string periodKey(const Date& first, GroupBy by) {
  if (by == GroupBy::Month) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02d", first.year, first.month);
    return buf;
  }
  return dateText(first, "%04" PRId64 "-%02d-%02d");
}

}  // namespace

std::vector<Row> RowsOf(const Tally& tally, GroupBy by) {
  std::vector<Row> rows;
  if (by == GroupBy::Tag) {
    for (const TagTotal& t : tally.tags) {
      rows.push_back({TagLabel(t), t.tag.value_or(""), !t.tag, t.total, t.billed, t.value, {}});
    }
    return rows;
  }
  for (const PeriodTotal& p : tally.periods) {
    Row r{periodLabel(p.first, by), periodKey(p.first, by), false, p.total, p.billed, p.value, {}};
    // The smaller of the two counts keeps the range inside p.tags when a period has fewer than
    // three tags.
    r.topTags.assign(p.tags.begin(), p.tags.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(p.tags.size(), kTopTags)));
    rows.push_back(std::move(r));
  }
  return rows;
}

const char* LabelTitle(GroupBy by) {
  switch (by) {
    case GroupBy::Tag:
      return "Tag";
    case GroupBy::Day:
      return "Day";
    case GroupBy::Week:
      return "Week";
    case GroupBy::Month:
      return "Month";
  }
  return "Tag";
}

std::string HoursText(Duration d, Duration step) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", platform::DurationToDecimal(d.round(step)));
  return buf;
}

std::string HmmText(Duration d, Duration step) {
  const int64_t minutes =
      d.round(step).round(platform::kMinute).nanoseconds() / platform::kMinute.nanoseconds();
  // The sign is written apart because whole hours lose it: -5 / 60 is 0, so minus five minutes
  // would come out without its minus.
  const int64_t magnitude = minutes < 0 ? -minutes : minutes;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%" PRId64 ":%02" PRId64, minutes < 0 ? "-" : "", magnitude / 60,
                magnitude % 60);
  return buf;
}

std::string ShareText(Duration part, Duration whole) {
  // Without this test a zero whole would divide by zero and print inf or nan.
  const double share = whole.nanoseconds() > 0 ? 100.0 * static_cast<double>(part.nanoseconds()) /
                                                     static_cast<double>(whole.nanoseconds())
                                               : 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", share);
  return buf;
}

std::string TagLabel(const TagTotal& t) { return t.tag ? *t.tag : kNoTagLabel; }

}  // namespace kavo::tools::report
