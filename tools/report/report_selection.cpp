#include "tools/report/report_selection.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/fuzzy_time.h"
#include "timeentries/model.h"

namespace kavo::tools::report {
namespace {

constexpr std::array<std::string_view, 4> kPeriodWords = {":day", ":week", ":month", ":year"};

bool isPeriodWord(std::string_view w) {
  for (std::string_view p : kPeriodWords) {
    if (w == p) return true;
  }
  return false;
}

}  // namespace

platform::Result<cmd::ListSelection> readReportSelection(const cmd::App& app,
                                                         const ReportOptions& options,
                                                         const platform::Time& now,
                                                         int firstWeekday) {
  bool periodGiven = false;
  for (const std::string& w : options.words) {
    if (w.starts_with("+")) continue;
    if (isPeriodWord(w)) {
      periodGiven = true;
    } else if (w.find('-') != std::string::npos) {
      if (!cmd::readTimeRange(app, w)) {
        return {{}, platform::Error::InvalidArgument("cannot read the range \"" + w + "\"")};
      }
      periodGiven = true;
    } else if (!w.starts_with("arch")) {
      return {{}, platform::Error::InvalidArgument("unknown selection word \"" + w + "\"")};
    }
  }

  std::vector<std::string> words = options.words;
  if (!periodGiven) words.insert(words.begin(), ":week");
  cmd::ListSelection sel = cmd::pullListSelection(app, words, firstWeekday);
  if (options.archive) sel.loadType = timeentries::TypeArchive;
  if (options.all) sel.loadType = timeentries::TypeAll;
  if (sel.end.isZero()) sel.end = now;
  return {sel, {}};
}

}  // namespace kavo::tools::report
