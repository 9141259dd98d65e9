#pragma once

#include <string>
#include <vector>

#include "platform/duration.h"
#include "tools/report/report_options.h"
#include "tools/report/report_tally.h"

namespace kavo::tools::report {

// One line of a report, whatever its format: a tag or a period.
struct Row {
  std::string label;  // for people: "work", "(no tag)", "Mon 2024/04/01",
                      // "2024/03/31 - 04/06", "2024/04"
  std::string key;    // for scripts: the tag ("" for no tag), or the first
                      // day of the period as YYYY-MM-DD (YYYY-MM for months)
  bool noTag = false;
  platform::Duration total;
  platform::Duration billed;  // see TagTotal
  BillValue value = 0;
  std::vector<TagTotal> topTags;  // period lines: at most three tags
};

inline constexpr const char* kNoTagLabel = "(no tag)";
inline constexpr size_t kTopTags = 3;

// The lines of the tally in their order: the tags, or the periods.
std::vector<Row> RowsOf(const Tally& tally, GroupBy by);

// The column title of the labels: "Tag", "Day", "Week", "Month".
const char* LabelTitle(GroupBy by);

// Decimal hours of `d` rounded to `step` as kavo list rounds its day
// totals, with two decimals ("1.48").
std::string HoursText(platform::Duration d, platform::Duration step);
// The same rounded duration as hours and minutes ("1:29", "-0:05"); a
// step finer than a minute is completed to the nearest minute.
std::string HmmText(platform::Duration d, platform::Duration step);
// `part` as a percentage of `whole`, one decimal ("74.5"); "0.0" when
// `whole` is not positive.
std::string ShareText(platform::Duration part, platform::Duration whole);

// The name of a tag total as people read it: the tag, or "(no tag)".
std::string TagLabel(const TagTotal& t);

}  // namespace kavo::tools::report
