#include "tools/report/report_csv.h"

#include <optional>
#include <vector>

#include "tools/common/csv_field.h"

namespace kavo::tools::report {
namespace {

// Cells are written as given: the caller has made each one with CsvField
// or CsvText.
std::string record(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ",";
    line += cells[i];
  }
  return line + "\r\n";
}

std::string seconds(platform::Duration d) {
  return std::to_string(d.nanoseconds() / platform::kSecond.nanoseconds());
}

std::string topTagList(const Row& r) {
  std::vector<std::optional<std::string>> tags;
  for (const TagTotal& t : r.topTags) tags.push_back(t.tag);
  return CsvTagList(tags);
}

}  // namespace

std::string CsvToString(const ReportView& v, bool keepFormulas) {
  const bool byTag = v.by == GroupBy::Tag;
  std::string text =
      record({GroupByName(v.by), "seconds", "hours", "hmm", byTag ? "share" : "top_tags", "row"});
  for (const Row& r : v.rows) {
    const char* kind = byTag ? (r.noTag ? "untagged" : "tag") : GroupByName(v.by);
    text += record(
        {CsvText(byTag ? r.label : r.key, keepFormulas), seconds(r.total),
         HoursText(r.total, v.step), HmmText(r.total, v.step),
         byTag ? ShareText(r.total, v.tally.total) : CsvText(topTagList(r), keepFormulas), kind});
  }
  text += record({"(total)", seconds(v.tally.total), HoursText(v.tally.total, v.step),
                  HmmText(v.tally.total, v.step), "", "total"});
  return text;
}

}  // namespace kavo::tools::report
