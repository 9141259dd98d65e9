/*
 * Turns a finished ReportView into one indented JSON object that ends in a newline. The rows are
 * built first, in the view's order, then moved into the outer object between the range and the
 * total. Hours and shares are formatted as text and parsed back, so rounding happens in the text
 * functions and not here. The ordered JSON type writes keys in the order they are assigned, so
 * moving a statement changes the output.
 */
#include "tools/report/report_json.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/timestamp.h"
#include "timeentries/model.h"

namespace kavo::tools::report {
namespace {

using Json = nlohmann::ordered_json;

// The number exactly as the text forms print it.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Integer division drops a fraction of a second: 1.9 s gives 1.
int64_t seconds(platform::Duration d) { return d.nanoseconds() / platform::kSecond.nanoseconds(); }

Json tagName(const TagTotal& t) { return t.tag ? Json(*t.tag) : Json(nullptr); }

// loadType is a set of bits, and the list keeps this loop's order whatever the order of selection.
Json categories(int loadType) {
  Json list = Json::array();
  for (int type : {timeentries::TypeCurrent, timeentries::TypeRecent, timeentries::TypeArchive}) {
    if ((loadType & type) != 0) list.push_back(timeentries::TypeToString(type));
  }
  return list;
}

// The billing fields of a row or the total, where the report bills.
void addBilling(const ReportView& v, Json& j, platform::Duration billed, int64_t amount) {
  // A billing step without rates gives billed_seconds but no amount.
  if (v.billing.step) j["billed_seconds"] = seconds(billed);
  // A string, so that the amount is exact in every reader.
  if (v.billing.priced()) j["amount"] = AmountOf(v, amount);
}

}  // namespace

std::string JsonToString(const ReportView& v) {
  const bool byTag = v.by == GroupBy::Tag;
  Json rows = Json::array();
  for (const Row& r : v.rows) {
    Json row;
    if (byTag) {
      // The flag decides on null, not the key's text.
      row["tag"] = r.noTag ? Json(nullptr) : Json(r.key);
    } else {
      row[GroupByName(v.by)] = r.key;
    }
    row["seconds"] = seconds(r.total);
    row["hours"] = number(HoursText(r.total, v.step));
    row["hmm"] = HmmText(r.total, v.step);
    if (byTag) {
      row["share"] = number(ShareText(r.total, v.tally.total));
    } else {
      Json top = Json::array();
      for (const TagTotal& t : r.topTags) {
        top.push_back({{"tag", tagName(t)},
                       {"seconds", seconds(t.total)},
                       {"hours", number(HoursText(t.total, v.step))}});
      }
      row["top_tags"] = std::move(top);
    }
    addBilling(v, row, r.billed, RowAmount(v, r));
    rows.push_back(std::move(row));
  }

  Json j;
  // A zero start means the range is open at its beginning.
  j["from"] = v.from.isZero() ? Json(nullptr) : Json(platform::FormatTimestamp(v.from));
  j["to"] = platform::FormatTimestamp(v.to);
  j["categories"] = categories(v.loadType);
  j["by"] = GroupByName(v.by);
  if (v.billing.priced()) j["currency"] = *v.billing.currency;
  j["rows"] = std::move(rows);
  j["total"] = {{"seconds", seconds(v.tally.total)},
                {"hours", number(HoursText(v.tally.total, v.step))},
                {"hmm", HmmText(v.tally.total, v.step)},
                {"entries", v.tally.entries}};
  // Must follow the assignment above, which would replace the whole object and drop these fields.
  addBilling(v, j["total"], v.tally.billed, TotalAmount(v));
  // The replace handler keeps dump from throwing on a tag with invalid UTF-8.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kavo::tools::report
