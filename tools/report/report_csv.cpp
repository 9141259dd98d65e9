/*
 * Builds the CSV form in one string: a header, a record per row of the view and a total record.
 * Each record is collected as a list of finished cells, which record() joins. The header, the rows
 * and the total choose their optional billing columns by the same two conditions, so a change to
 * one has to be made in the others too, or cells end up under the wrong heading.
 */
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
    // The comma goes before each cell but the first, so an empty last cell still leaves its comma.
    if (i > 0) line += ",";
    line += cells[i];
  }
  return line + "\r\n";
}

std::string seconds(platform::Duration d) {
  // Integer division drops the fraction of a second: 1.9 s is written as 1.
  return std::to_string(d.nanoseconds() / platform::kSecond.nanoseconds());
}

std::string topTagList(const Row& r) {
  std::vector<std::optional<std::string>> tags;
  for (const TagTotal& t : r.topTags) tags.push_back(t.tag);
  return CsvTagList(tags);
}

// The billing fields of a record, where the report bills.
void addBilling(const ReportView& v, std::vector<std::string>& fields, platform::Duration billed,
                int64_t amount) {
  // Step before price, in the order of the header. A report can have the step alone, so the two
  // are tested separately.
  if (v.billing.step) fields.push_back(seconds(billed));
  if (v.billing.priced()) fields.push_back(AmountOf(v, amount));
}

}  // namespace

std::string CsvToString(const ReportView& v, bool keepFormulas) {
  const bool byTag = v.by == GroupBy::Tag;
  // The billing fields come last, so that the other fields keep their places.
  std::vector<std::string> header = {
      GroupByName(v.by), "seconds", "hours", "hmm", byTag ? "share" : "top_tags", "row"};
  if (v.billing.step) header.push_back("billed_seconds");
  if (v.billing.priced()) header.push_back("amount");
  std::string text = record(header);
  for (const Row& r : v.rows) {
    // Lets a script tell the row of untagged entries from a tag that happens to be spelled like
    // its label.
    const char* kind = byTag ? (r.noTag ? "untagged" : "tag") : GroupByName(v.by);
    // The order is that of the header. Periods are written by their key instead of the label meant
    // for people, and their fifth cell holds the top tags where tags have a share.
    std::vector<std::string> fields = {
        CsvText(byTag ? r.label : r.key, keepFormulas),
        seconds(r.total),
        HoursText(r.total, v.step),
        HmmText(r.total, v.step),
        byTag ? ShareText(r.total, v.tally.total) : CsvText(topTagList(r), keepFormulas),
        kind};
    addBilling(v, fields, r.billed, RowAmount(v, r));
    text += record(fields);
  }
  // Taken from the tally and not added up from the rows, since an entry with two tags is in two
  // rows. The empty fifth cell keeps the later columns in place.
  std::vector<std::string> total = {"(total)",
                                    seconds(v.tally.total),
                                    HoursText(v.tally.total, v.step),
                                    HmmText(v.tally.total, v.step),
                                    "",
                                    "total"};
  addBilling(v, total, v.tally.billed, TotalAmount(v));
  text += record(total);
  return text;
}

}  // namespace kavo::tools::report
