#include "tools/report/report_options.h"

#include <CLI/CLI.hpp>
#include <map>

namespace kavo::tools::report {
namespace {

const std::map<std::string, GroupBy> kGroupings = {{"tag", GroupBy::Tag},
                                                   {"day", GroupBy::Day},
                                                   {"week", GroupBy::Week},
                                                   {"month", GroupBy::Month}};
const std::map<std::string, Format> kFormats = {
    {"text", Format::Text}, {"csv", Format::Csv}, {"json", Format::Json}};

template <class T>
std::vector<std::string> keysOf(const std::map<std::string, T>& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  return keys;
}

}  // namespace

const char* GroupByName(GroupBy by) {
  switch (by) {
    case GroupBy::Tag:
      return "tag";
    case GroupBy::Day:
      return "day";
    case GroupBy::Week:
      return "week";
    case GroupBy::Month:
      return "month";
  }
  return "tag";
}

platform::Result<ParsedOptions> parseReportOptions(const std::vector<std::string>& args,
                                                   std::ostream& helpOut) {
  CLI::App cli("Where the hours went: totals of kavo's entries per tag, day, week or month.",
               "kavo-report [selection]");
  cli.footer(
      "Selection words as kavo list reads them: :day :week :month :year, a range\n"
      "(two times joined by -), +tag (every tag given must be present), arch.\n"
      "Without a period word or range: the current week (from Sunday).\n"
      "An entry belongs to the period that holds its start and counts whole\n"
      "for the day it began on; --split cuts it at midnight instead.");
  // Selection words are kept as they are, in order; "-12:00" is one too.
  cli.allow_extras();
  cli.positionals_at_end(false);

  std::string by = "tag";
  std::string format = "text";
  ParsedOptions parsed;
  ReportOptions& o = parsed.options;
  cli.add_option("--by", by, "What each line totals: tag (default), day, week or month")
      ->check(CLI::IsMember(keysOf(kGroupings)));
  CLI::Option* chart =
      cli.add_flag("--chart", o.chart, "Draw a bar per line, to the terminal's width");
  cli.add_flag("--ascii", o.ascii, "Draw the bars with ASCII characters")->needs(chart);
  cli.add_option("--format", format, "text (default), csv or json")
      ->check(CLI::IsMember(keysOf(kFormats)));
  cli.add_flag(
      "--split", o.split,
      "Cut entries at local midnight: each day, week or month gets the hours worked in it");
  cli.add_flag("--keep-formulas", o.keepFormulas,
               "CSV: write cells beginning with = + - @ as they are, not behind an apostrophe");
  CLI::Option* archive = cli.add_flag("--archive", o.archive, "Archived entries only");
  cli.add_flag("--all", o.all, "Running, finished and archived entries")->excludes(archive);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    helpOut << cli.help();
    parsed.helpShown = true;
    return {parsed, {}};
  } catch (const CLI::ParseError& e) {
    return {{}, platform::Error::InvalidArgument(e.what())};
  }

  o.by = kGroupings.at(by);
  o.format = kFormats.at(format);
  if (o.chart && o.format != Format::Text) {
    return {
        {},
        platform::Error::InvalidArgument("--chart draws text only: leave out --format " + format)};
  }
  for (const std::string& w : cli.remaining()) {
    if (w == "--") continue;  // the end of the options; the words follow
    if (w.starts_with("--")) return {{}, platform::Error::InvalidArgument("unknown option " + w)};
    o.words.push_back(w);
  }
  return {parsed, {}};
}

}  // namespace kavo::tools::report
