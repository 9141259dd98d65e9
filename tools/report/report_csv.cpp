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

// The billing fields of a record, where the report bills.
void addBilling(const ReportView& v, std::vector<std::string>& fields, platform::Duration billed,
                int64_t amount) {
  if (v.billing.step) fields.push_back(seconds(billed));
  if (v.billing.priced()) fields.push_back(AmountOf(v, amount));
}

}  // namespace

std::string CsvToString(const ReportView& v) {
  const bool byTag = v.by == GroupBy::Tag;
  std::vector<std::string> header = {GroupByName(v.by), "seconds", "hours", "hmm",
                                     byTag ? "share" : "top_tags"};
  if (v.billing.step) header.push_back("billed_seconds");
  if (v.billing.priced()) header.push_back("amount");
  std::string text = record(header);
  for (const Row& r : v.rows) {
    std::vector<std::string> fields = {byTag ? r.label : r.key, seconds(r.total),
                                       HoursText(r.total, v.step), HmmText(r.total, v.step),
                                       byTag ? ShareText(r.total, v.tally.total) : topTagNames(r)};
    addBilling(v, fields, r.billed, RowAmount(v, r));
    text += record(fields);
  }
  std::vector<std::string> total = {"(total)", seconds(v.tally.total),
                                    HoursText(v.tally.total, v.step),
                                    HmmText(v.tally.total, v.step), ""};
  addBilling(v, total, v.tally.billed, TotalAmount(v));
  text += record(total);
  return text;
}

}  // namespace kavo::tools::report
