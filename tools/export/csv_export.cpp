/*
 * Builds the CSV text, a header and one CRLF-ended row per entry, in the order of the list it is
 * given. Tags and uuid go through CsvText, which also receives the caller's choice about formulas;
 * the other fields are joined as they are.
 */
#include <cstdio>

#include "cmd/helpers.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "tools/common/csv_field.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {

std::string CsvExport(cmd::App& app, const std::vector<StoredEntry>& entries,
                      const platform::Time& now, bool keepFormulas) {
  const platform::Duration step = cmd::GetRoundToDuration(app);
  std::string text = "start,end,tags,seconds,hours,category,uuid\r\n";
  for (const StoredEntry& s : entries) {
    const timeentries::TimeEntry& e = *s.entry;
    // A running entry is measured up to `now`, though its end field stays empty.
    const platform::Duration d = (e.IsRunning() ? now : e.GetEnd()).sub(e.GetStart());
    char hours[64];
    // Only the hours are rounded to the configured step. With 15m, 52m30s gives 1.00 hours, while
    // the seconds column keeps 3150.
    std::snprintf(hours, sizeof hours, "%.2f", cmd::DurationToDecimal(d.round(step)));
    text += platform::FormatTimestamp(e.GetStart()) + ',' +
            (e.IsRunning() ? std::string() : platform::FormatTimestamp(e.GetEnd())) + ',' +
            CsvText(CsvTagList(e.GetTags()->List()), keepFormulas) + ',' +
            std::to_string(d.nanoseconds() / platform::kSecond.nanoseconds()) + ',' + hours + ',' +
            timeentries::TypeToString(s.category) + ',' + CsvText(e.GetUUID(), keepFormulas) +
            "\r\n";
  }
  return text;
}

}  // namespace kavo::tools
