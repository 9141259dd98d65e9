#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tools/report/report_billing.h"

namespace kavo::tools::report {

// What the lines of a report stand for.
enum class GroupBy { Tag, Day, Week, Month };
enum class Format { Text, Csv, Json, Html, Svg };

// The command line of kavo-report, read but not yet applied.
struct ReportOptions {
  GroupBy by = GroupBy::Tag;
  Format format = Format::Text;
  bool chart = false;
  bool ascii = false;                // chart bars in plain ASCII
  bool archive = false;              // the archive only
  bool all = false;                  // running, finished and archived entries
  bool split = false;                // entries cut at local midnights
  bool keepFormulas = false;         // CSV cells written raw
  std::vector<std::string> words;    // kavo list's selection words, in order
  std::string output;                // --output FILE; empty for standard output
  std::optional<std::string> title;  // --title, HTML and SVG only
  bool entries = false;              // --entries, HTML only
  // --week-start: 0 for Sunday, 1 for Monday; none to ask the locale.
  std::optional<int> firstWeekday;
  BillingOptions billing;  // --rate, --currency, --bill-step
};

struct ParsedOptions {
  ReportOptions options;
  bool helpShown = false;  // --help was given and the help has been written
};

// Reads the arguments after the program name. --help writes the help to
// `helpOut` and sets helpShown. Errors carry one line for the user, e.g.
// "--format: csvv not in {csv,html,json,svg,text}" or "--ascii requires
// --chart"; the readers of --rate and --currency (report_billing.h) say
// what they could not read.
// Arguments that are no option (also "-12:00", a range with an empty
// start) are selection words; an unknown "--word" is an error.
[[nodiscard]] platform::Result<ParsedOptions> parseReportOptions(
    const std::vector<std::string>& args, std::ostream& helpOut);

// The name of a grouping as the command line and the JSON output write it.
const char* GroupByName(GroupBy by);

}  // namespace kavo::tools::report
