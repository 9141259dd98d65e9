/*
 * Reads the command line into ReportOptions with CLI11 and then applies the rules that span
 * several options. The parser checks single values and simple pairs (needs, excludes); what
 * depends on the chosen format or on the billing options together is checked after the parse, when
 * the values are known. Arguments the parser leaves over become the selection words. Failures, the
 * parser's exceptions included, come back as an InvalidArgument error with empty options.
 */
#include "tools/report/report_options.h"

#include <CLI/CLI.hpp>
#include <map>

namespace kavo::tools::report {
namespace {

// These maps serve twice: their keys are the values the parser accepts, and the same keys look up
// the result afterwards. A new entry therefore needs no other change to be accepted here, though
// GroupByName must learn a new grouping too.
const std::map<std::string, GroupBy> kGroupings = {{"tag", GroupBy::Tag},
                                                   {"day", GroupBy::Day},
                                                   {"week", GroupBy::Week},
                                                   {"month", GroupBy::Month}};
const std::map<std::string, Format> kFormats = {{"text", Format::Text},
                                                {"csv", Format::Csv},
                                                {"json", Format::Json},
                                                {"html", Format::Html},
                                                {"svg", Format::Svg}};
const std::map<std::string, int> kWeekStarts = {{"sunday", 0}, {"monday", 1}};

platform::Error invalid(const std::string& message) {
  return platform::Error::InvalidArgument(message);
}

// What --rate, --currency and --bill-step say, checked together.
platform::Error readBilling(const std::vector<std::string>& rates, const std::string& currency,
                            const std::string& step, BillingOptions& billing) {
  // Rates are added in command line order, and the first one that cannot be read ends the reading.
  for (const std::string& r : rates) {
    if (platform::Error err = AddRate(r, billing)) return err;
  }
  // Rates and currency come as a pair or not at all; a step may stand alone. An empty currency
  // counts as not given.
  if (!rates.empty() && currency.empty()) return invalid("--rate needs --currency CODE");
  if (rates.empty() && !currency.empty()) return invalid("--currency needs --rate");
  if (!currency.empty()) {
    // The digits themselves are not used here; the call is made for its error on a currency it
    // does not accept.
    if (platform::Error err = MinorDigits(currency).err) return err;
    billing.currency = currency;
  }
  if (!step.empty()) {
    platform::Result<platform::Duration> d = platform::parseDuration(step);
    // ok() is tested first, so the value is looked at just when there is one. Zero is refused
    // along with negative durations, since nothing can be rounded up to a multiple of it.
    if (!d.ok() || d.value.nanoseconds() <= 0) {
      return invalid("--bill-step: \"" + step + "\" is not a positive duration such as 15m");
    }
    billing.step = d.value;
  }
  return {};
}

// The keys come out in the map's sorted order, which is why an error lists csv, html, json, svg,
// text and not the order written above.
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
  // Reached just for a value outside the enum; the switch has no default, so compilers can warn
  // about a grouping left out.
  return "tag";
}

platform::Result<ParsedOptions> parseReportOptions(const std::vector<std::string>& args,
                                                   std::ostream& helpOut) {
  CLI::App cli("Where the hours went: totals of kavo's entries per tag, day, week or month.",
               "kavo-report [selection]");
  cli.footer(
      "Selection words as kavo list reads them: :day :week :month :year, a range\n"
      "(two times joined by -), +tag (every tag given must be present), arch.\n"
      "Without a period word or range: the current week (from the locale's first\n"
      "weekday, else Sunday; see --week-start).\n"
      "An entry belongs to the period that holds its start and counts whole\n"
      "for the day it began on; --split cuts it at midnight instead.\n"
      "Billing: --rate 85/h --currency EUR adds an amount per line, hours x rate\n"
      "rounded to the currency's minor unit once per line; --rate TAG=AMOUNT sets\n"
      "a tag's own rate (the first that an entry carries wins).");
  // Selection words are kept as they are, in order; "-12:00" is one too.
  cli.allow_extras();
  // Options may come after selection words, as in ":month --by week".
  cli.positionals_at_end(false);

  std::string by = "tag";
  std::string format = "text";
  std::string weekStart;
  std::vector<std::string> rates;
  std::string currency;
  std::string billStep;
  ParsedOptions parsed;
  ReportOptions& o = parsed.options;
  cli.add_option("--by", by, "What each line totals: tag (default), day, week or month")
      ->check(CLI::IsMember(keysOf(kGroupings)));
  // The pointer is kept so that --ascii can require this flag; --archive is kept below for --all
  // in the same way.
  CLI::Option* chart =
      cli.add_flag("--chart", o.chart, "Draw a bar per line, to the terminal's width");
  cli.add_flag("--ascii", o.ascii, "Draw the bars with ASCII characters")->needs(chart);
  cli.add_option("--format", format, "text (default), csv, json, html or svg")
      ->check(CLI::IsMember(keysOf(kFormats)));
  cli.add_flag(
      "--split", o.split,
      "Cut entries at local midnight: each day, week or month gets the hours worked in it");
  cli.add_flag("--keep-formulas", o.keepFormulas,
               "CSV: write cells beginning with = + - @ as they are, not behind an apostrophe");
  cli.add_option("--output", o.output, "Write to FILE (replaced whole) instead of standard output");
  std::string titleText;
  // Kept to ask later whether --title was given at all, which its text cannot tell.
  CLI::Option* title =
      cli.add_option("--title", titleText, "HTML and SVG: the title (default \"Hours, PERIOD\")");
  cli.add_flag("--entries", o.entries, "HTML: a table of the entries themselves");
  cli.add_option("--week-start", weekStart,
                 "Weeks begin on monday or sunday (default: the locale's)")
      ->check(CLI::IsMember(keysOf(kWeekStarts)));
  // One value per --rate, so that the selection words after it stay words.
  cli.add_option("--rate", rates, "AMOUNT[/h], or TAG=AMOUNT; repeated for several tags")
      ->allow_extra_args(false)
      ->take_all();
  cli.add_option("--currency", currency, "The rates' currency, such as EUR or JPY");
  cli.add_option("--bill-step", billStep,
                 "Bill each entry rounded up to a multiple of DURATION, such as 15m");
  CLI::Option* archive = cli.add_flag("--archive", o.archive, "Archived entries only");
  cli.add_flag("--all", o.all, "Running, finished and archived entries")->excludes(archive);

  // CLI11's parse of a vector takes the arguments from the back, so they are handed over last
  // first. Without this the selection words and option values would be read in the wrong order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Help is a success, not an error. CallForHelp derives from ParseError, so its handler has to
    // stand before the general one.
    helpOut << cli.help();
    parsed.helpShown = true;
    return {parsed, {}};
  } catch (const CLI::ParseError& e) {
    return {{}, platform::Error::InvalidArgument(e.what())};
  }

  // at() cannot throw here: the defaults are keys of the maps, and a given value has passed
  // IsMember.
  o.by = kGroupings.at(by);
  o.format = kFormats.at(format);
  // Left unset without --week-start, so the caller can tell "not given" from Sunday, which is 0.
  if (!weekStart.empty()) o.firstWeekday = kWeekStarts.at(weekStart);
  // --title "" sets an empty title, while leaving the option out sets none.
  if (title->count() > 0) o.title = titleText;
  const bool page = o.format == Format::Html || o.format == Format::Svg;
  if (o.title && !page) return {{}, invalid("--title needs --format html or svg")};
  if (o.entries && o.format != Format::Html) return {{}, invalid("--entries needs --format html")};
  if (platform::Error err = readBilling(rates, currency, billStep, o.billing)) return {{}, err};
  // --format text together with --chart is fine; the test looks at the format, not at whether the
  // option was given.
  if (o.chart && o.format != Format::Text) {
    return {
        {},
        platform::Error::InvalidArgument("--chart draws text only: leave out --format " + format)};
  }
  for (const std::string& w : cli.remaining()) {
    if (w == "--") continue;  // the end of the options; the words follow
    // A single dash is let through, so "-12:00" stays a selection word, while "--foo" is reported
    // as unknown.
    if (w.starts_with("--")) return {{}, platform::Error::InvalidArgument("unknown option " + w)};
    o.words.push_back(w);
  }
  return {parsed, {}};
}

}  // namespace kavo::tools::report
