/*
 * Writes a ReportView as CSV text. CsvToString fills the header, one record per row and the total
 * through record(), which does the quoting and line ends. The total is taken from the tally, not
 * added up from the rows, since an entry with two tags is in two rows.
 */
#include "tools/report/report_csv.h"

#include <vector>

#include "tools/common/csv_field.h"

namespace kavo::tools::report {
namespace {

std::string record(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ",";
    line += CsvField(fields[i]);
  }
  return line + "\n";
}

// Integer division drops a fraction of a second: 1.9 s gives "1".
std::string seconds(platform::Duration d) {
  return std::to_string(d.nanoseconds() / platform::kSecond.nanoseconds());
}

std::string topTagNames(const Row& r) {
  std::string names;
  for (const TagTotal& t : r.topTags) {
    if (!names.empty()) names += "; ";
    names += TagLabel(t);
  }
  return names;
}

}  // namespace

std::string CsvToString(const ReportView& v) {
  const bool byTag = v.by == GroupBy::Tag;
  std::string text =
      record({GroupByName(v.by), "seconds", "hours", "hmm", byTag ? "share" : "top_tags"});
  for (const Row& r : v.rows) {
    // Tag rows use the label, so untagged time reads "(no tag)" and not an empty field; period
    // rows use the dashed date key.
    text += record({byTag ? r.label : r.key, seconds(r.total), HoursText(r.total, v.step),
                    HmmText(r.total, v.step),
                    byTag ? ShareText(r.total, v.tally.total) : topTagNames(r)});
  }
  text += record({"(total)", seconds(v.tally.total), HoursText(v.tally.total, v.step),
                  HmmText(v.tally.total, v.step), ""});
  return text;
}

}  // namespace kavo::tools::report
