#include "tools/report/report_table.h"

#include <algorithm>
#include <vector>

#include "tools/report/text_width.h"

namespace kavo::tools::report {
namespace {

constexpr size_t kMaxLabel = 40;
constexpr const char* kGap = "  ";

std::string topTagsText(const Row& r, platform::Duration step) {
  std::string text;
  for (const TagTotal& t : r.topTags) {
    if (!text.empty()) text += ", ";
    text += FitWidth(ShownText(TagLabel(t)), kMaxLabel, "…") + " " + HoursText(t.total, step);
  }
  return text;
}

struct Line {
  std::string label, hours, hmm, billed, amount, last;
};

// The billing cells of a line: the billed hours under --bill-step, the
// amount under --rate; empty texts where there is no such column.
void addBilling(const ReportView& v, Line& l, platform::Duration billed, int64_t amount) {
  if (v.billing.step) l.billed = HoursText(billed, platform::Duration());
  if (v.billing.priced()) l.amount = AmountOf(v, amount);
}

// The cell padded to its column and the gap after it, or nothing where the
// column is not shown.
std::string column(const std::string& cell, size_t width) {
  return width == 0 ? "" : PadLeft(cell, width) + kGap;
}

std::string trimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string NoEntriesText(const ReportView& v) { return "No entries in " + PeriodLine(v) + "\n"; }

std::string TableToString(const ReportView& v) {
  if (v.tally.entries == 0) return NoEntriesText(v);
  const bool byTag = v.by == GroupBy::Tag;
  std::vector<Line> lines;
  lines.push_back({LabelTitle(v.by), "Hours", "h:mm", v.billing.step ? "Billed" : "",
                   v.billing.currency.value_or(""), byTag ? "Share" : "Top tags"});
  for (const Row& r : v.rows) {
    lines.push_back({FitWidth(ShownText(r.label), kMaxLabel, "…"), HoursText(r.total, v.step),
                     HmmText(r.total, v.step), "", "",
                     byTag ? ShareText(r.total, v.tally.total) + "%" : topTagsText(r, v.step)});
    addBilling(v, lines.back(), r.billed, RowAmount(v, r));
  }
  lines.push_back(
      {"Total", HoursText(v.tally.total, v.step), HmmText(v.tally.total, v.step), "", "", ""});
  addBilling(v, lines.back(), v.tally.billed, TotalAmount(v));

  size_t labelW = 0, hoursW = 0, hmmW = 0, billedW = 0, amountW = 0, lastW = 0;
  for (const Line& l : lines) {
    labelW = std::max(labelW, DisplayWidth(l.label));
    hoursW = std::max(hoursW, DisplayWidth(l.hours));
    hmmW = std::max(hmmW, DisplayWidth(l.hmm));
    billedW = std::max(billedW, DisplayWidth(l.billed));
    amountW = std::max(amountW, DisplayWidth(l.amount));
    lastW = std::max(lastW, DisplayWidth(l.last));
  }
  std::string text = PeriodLine(v) + "\n";
  for (const Line& l : lines) {
    // Shares are numbers and align right; top tags are words and align left.
    const std::string last = byTag ? PadLeft(l.last, lastW) : l.last;
    text += trimmedRight(PadRight(l.label, labelW) + kGap + PadLeft(l.hours, hoursW) + kGap +
                         PadLeft(l.hmm, hmmW) + kGap + column(l.billed, billedW) +
                         column(l.amount, amountW) + last) +
            "\n";
  }
  return text;
}

}  // namespace kavo::tools::report
