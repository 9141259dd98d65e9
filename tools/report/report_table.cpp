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
  std::string label, hours, hmm, last;
};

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
  lines.push_back({LabelTitle(v.by), "Hours", "h:mm", byTag ? "Share" : "Top tags"});
  for (const Row& r : v.rows) {
    lines.push_back({FitWidth(ShownText(r.label), kMaxLabel, "…"), HoursText(r.total, v.step),
                     HmmText(r.total, v.step),
                     byTag ? ShareText(r.total, v.tally.total) + "%" : topTagsText(r, v.step)});
  }
  lines.push_back({"Total", HoursText(v.tally.total, v.step), HmmText(v.tally.total, v.step), ""});

  size_t labelW = 0, hoursW = 0, hmmW = 0, lastW = 0;
  for (const Line& l : lines) {
    labelW = std::max(labelW, DisplayWidth(l.label));
    hoursW = std::max(hoursW, DisplayWidth(l.hours));
    hmmW = std::max(hmmW, DisplayWidth(l.hmm));
    lastW = std::max(lastW, DisplayWidth(l.last));
  }
  std::string text = PeriodLine(v) + "\n";
  for (const Line& l : lines) {
    // Shares are numbers and align right; top tags are words and align left.
    const std::string last = byTag ? PadLeft(l.last, lastW) : l.last;
    text += trimmedRight(PadRight(l.label, labelW) + kGap + PadLeft(l.hours, hoursW) + kGap +
                         PadLeft(l.hmm, hmmW) + kGap + last) +
            "\n";
  }
  return text;
}

}  // namespace kavo::tools::report
