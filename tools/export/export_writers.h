#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmd/app.h"
#include "platform/time.h"
#include "tools/export/export_selection.h"

namespace kavo::tools {

// The formats kavo-export writes. Each writer gets the entries newest
// start first (SelectForExport) and returns the whole text.
enum class ExportFormat { kJson, kCsv, kIcal, kTimewarrior };

// "json", "csv", "ical", "timewarrior"; none for another name.
std::optional<ExportFormat> ExportFormatNamed(const std::string& name);
std::string ExportFormatNames();  // "json, csv, ical, timewarrior"

// Told about an entry a text of which is not UTF-8 and was written with
// U+FFFD in its place (JSON and iCalendar hold UTF-8 only).
using LossNotice = std::function<void(const timeentries::TimeEntry&)>;

// kavo's own JSON: one array, one object per line (EntryToJson).
std::string JsonExport(const std::vector<StoredEntry>& entries, const LossNotice& notice);

// RFC 4180 CSV with a header line and CRLF line ends: start, end (empty
// while running), the tags in one cell (CsvTagList), whole seconds, hours
// (rounded to the roundto step and printed with two decimals, as list
// prints its totals; for display only), category, uuid. A running entry
// counts up to `now`, as in list. Text cells that a spreadsheet would run
// as a formula are neutralised unless `keepFormulas` (CsvText).
std::string CsvExport(cmd::App& app, const std::vector<StoredEntry>& entries,
                      const platform::Time& now, bool keepFormulas);

// RFC 5545: one VEVENT per finished entry; UID the uuid, times in UTC,
// SUMMARY the tags joined by a blank ("(no tag)" for an entry without
// tags), CATEGORIES the tags (none without). `now` is the DTSTAMP.
std::string IcalExport(const std::vector<StoredEntry>& entries, const platform::Time& now,
                       const LossNotice& notice);

// What Timewarrior's export prints: oldest first, "id" 1 for the newest
// counting up into the past, "start" and "end" in the compact UTC form
// ("end" left out while running), "tags" left out when there are none.
std::string TimewarriorExport(const std::vector<StoredEntry>& entries, const LossNotice& notice);

// What Timewarrior cannot hold of the entries, which it keeps one at a
// time: entries that begin before an earlier one has ended (a running one
// ends at `now`), and running timers beyond the first.
struct TimewarriorConflicts {
  size_t overlaps = 0;
  size_t extraRunning = 0;
};
TimewarriorConflicts CountTimewarriorConflicts(const std::vector<StoredEntry>& entries,
                                               const platform::Time& now);

}  // namespace kavo::tools
