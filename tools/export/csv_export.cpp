/*
 * Builds the whole CSV text in memory, one row for each entry in the order received. A single
 * duration per entry feeds both number columns: whole seconds as measured, and hours after
 * rounding to the user's step. Tags and uuid pass through CsvField for quoting; the other columns
 * are joined as they are.
 */
#include <cstdio>

#include "cmd/helpers.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "tools/common/csv_field.h"
#include "tools/export/export_writers.h"

namespace kavo::tools {
namespace {

std::string joinedTags(const timeentries::TimeEntry& e) {
  std::string out;
  for (const std::string& tag : e.GetTags()->List()) {
    if (!out.empty()) out += ' ';
    out += tag;
  }
  return out;
}

}  // namespace

std::string CsvExport(cmd::App& app, const std::vector<StoredEntry>& entries,
                      const platform::Time& now) {
  const platform::Duration step = cmd::GetRoundToDuration(app);
  std::string text = "start,end,tags,seconds,hours,category,uuid\r\n";
  for (const StoredEntry& s : entries) {
    const timeentries::TimeEntry& e = *s.entry;
    const platform::Duration d = (e.IsRunning() ? now : e.GetEnd()).sub(e.GetStart());
    char hours[64];
    // Only this column is rounded: with a step of 15m, 52 min 30 s gives 3150 seconds but 1.00
    // hours.
    std::snprintf(hours, sizeof hours, "%.2f", cmd::DurationToDecimal(d.round(step)));
    text += platform::FormatTimestamp(e.GetStart()) + ',' +
            (e.IsRunning() ? std::string() : platform::FormatTimestamp(e.GetEnd())) + ',' +
            CsvField(joinedTags(e)) + ',' + std::to_string(d.nanoseconds() / 1'000'000'000) + ',' +
            hours + ',' + timeentries::TypeToString(s.category) + ',' + CsvField(e.GetUUID()) +
            "\r\n";
  }
  return text;
}

}  // namespace kavo::tools
