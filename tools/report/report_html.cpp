/*
 * Builds the report as one HTML page by joining strings. HtmlToString writes the head and the
 * heading, then the summary, the chart, the tag table, the period table, the entry list where
 * asked for, and the footer. The small helpers put their text into the markup as given, so
 * whatever comes from users, such as tags, labels, the title or the currency, has to go through
 * EscapeHtml before it reaches them. Both totals come from the tally, in which an entry with
 * several tags counts once.
 */
#include "tools/report/report_html.h"

#include <cinttypes>
#include <cstdio>
#include <set>

#include "platform/pattern.h"
#include "timeentries/model.h"
#include "tools/report/html_style.h"
#include "tools/report/html_text.h"
#include "tools/report/period_words.h"
#include "tools/report/report_rows.h"
#include "tools/report/report_svg.h"
#include "tools/report/tag_colour.h"

namespace kavo::tools::report {
namespace {

using platform::Duration;

std::string seconds(Duration d) {
  return std::to_string(d.nanoseconds() / platform::kSecond.nanoseconds());
}

// The text is taken as finished markup, which is how tag swatches get into a cell; plain text must
// be escaped by the caller. The default class is the one of the number columns, and text cells
// pass an empty one.
std::string cell(const std::string& text, const char* cls = "n") {
  return std::string("<td class=\"") + cls + "\">" + text + "</td>";
}

// A tag's swatch and its name, isolated so that a direction mark in it
// stays inside.
std::string tagText(const std::optional<std::string>& tag) {
  const TagStyle s = TagStyleOf(tag);
  // The hatch is a second class beside the colour, for the values 1 and 2; other values leave the
  // swatch plain.
  std::string out = std::string("<span class=\"tag\"><span class=\"sw") +
                    (s.hatch == 1   ? " rising"
                     : s.hatch == 2 ? " falling"
                                    : "") +
                    "\" style=\"background-color:" + s.colour + "\"></span>";
  // The tag is escaped inside its bdi element, while the label for no tag is fixed text with a
  // class of its own, so a tag spelled "(no tag)" still looks different.
  out += tag ? "<bdi>" + EscapeHtml(*tag) + "</bdi>" : "<span class=\"notag\">(no tag)</span>";
  return out + "</span>";
}

// Must test the same conditions in the same order as billingCells, or headings and cells drift
// apart.
std::string billingHeads(const ReportView& v) {
  std::string out;
  if (v.billing.step) out += "<th class=\"n\">Billed</th>";
  if (v.billing.priced()) out += "<th class=\"n\">" + EscapeHtml(*v.billing.currency) + "</th>";
  return out;
}

// The billing cells; an amount of none leaves its cell empty.
std::string billingCells(const ReportView& v, Duration billed, std::optional<int64_t> amount) {
  std::string out;
  // A default Duration is passed in place of v.step: these hours were already rounded by the
  // billing step, and the roundto step is not for them.
  if (v.billing.step) out += cell(HoursText(billed, Duration()));
  // A missing amount still produces a cell, which keeps the row as long as its heading.
  if (v.billing.priced()) out += cell(amount ? AmountOf(v, *amount) : "");
  return out;
}

// Carries the exact whole seconds beside the rounded hours that are shown, for scripts reading the
// page. Total rows pass an empty key.
std::string rowStart(const std::string& key, Duration total) {
  return "<tr data-key=\"" + EscapeHtml(key) + "\" data-seconds=\"" + seconds(total) + "\">";
}

std::string tagTable(const ReportView& v) {
  std::string out =
      "<section><h2>Tags</h2><table class=\"by-tag\"><thead><tr><th>Tag</th>"
      "<th class=\"n\">Hours</th><th class=\"n\">h:mm</th><th class=\"n\">Share</th>" +
      billingHeads(v) + "</tr></thead><tbody>";
  // Grouped by tag from the tally whatever v.by says, so the page has this table next to the one
  // by period.
  for (const Row& r : RowsOf(v.tally, GroupBy::Tag)) {
    const std::optional<std::string> tag = r.noTag ? std::nullopt : std::optional(r.key);
    // The amount is rounded here from the row's exact value, once for each tag, so these amounts
    // need not add up to the report's total.
    out += rowStart(r.key, r.total) + cell(tagText(tag), "tags") +
           cell(HoursText(r.total, v.step)) + cell(HmmText(r.total, v.step)) +
           cell(ShareText(r.total, v.tally.total) + "%") +
           billingCells(v, r.billed, MinorUnits(r.value, v.minorDigits)) + "</tr>";
  }
  // The amounts of tags overlap where entries carry several: their total
  // is the one of the periods' table.
  return out + "</tbody><tfoot>" + rowStart("", v.tally.total) + cell("Total", "") +
         cell(HoursText(v.tally.total, v.step)) + cell(HmmText(v.tally.total, v.step)) + cell("") +
         billingCells(v, v.tally.billed, std::nullopt) + "</tr></tfoot></table></section>";
}

const char* periodsHeading(GroupBy by) {
  switch (by) {
    case GroupBy::Week:
      return "Weeks";
    case GroupBy::Month:
      return "Months";
    // Any grouping other than week and month gets this heading.
    default:
      return "Days";
  }
}

std::string periodTable(const ReportView& v) {
  std::string out = std::string("<section><h2>") + periodsHeading(v.by) +
                    "</h2><table class=\"by-period\"><thead><tr><th>" + LabelTitle(v.by) +
                    "</th><th class=\"n\">Hours</th><th class=\"n\">h:mm</th>" + billingHeads(v) +
                    "</tr></thead><tbody>";
  // Uses the view's own rows, already grouped, where the tag table makes its own. The amounts come
  // from RowAmount and TotalAmount, as in the CSV form, so that both forms agree.
  for (const Row& r : v.rows) {
    out += rowStart(r.key, r.total) + cell(EscapeHtml(r.label), "") +
           cell(HoursText(r.total, v.step)) + cell(HmmText(r.total, v.step)) +
           billingCells(v, r.billed, RowAmount(v, r)) + "</tr>";
  }
  return out + "</tbody><tfoot>" + rowStart("", v.tally.total) + cell("Total", "") +
         cell(HoursText(v.tally.total, v.step)) + cell(HmmText(v.tally.total, v.step)) +
         billingCells(v, v.tally.billed, TotalAmount(v)) + "</tr></tfoot></table></section>";
}

// "3:30:00": exact to the second, as the entries' own texts are.
std::string hmmss(Duration d) {
  const int64_t s = d.nanoseconds() / platform::kSecond.nanoseconds();
  // Negated as unsigned, because the smallest int64 has no positive counterpart.
  const uint64_t m = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  char buf[64];
  // Hours are not wrapped at 24, so 90000 seconds read "25:00:00". For 12600 seconds the parts are
  // 3, 210 % 60 = 30 and 0.
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s < 0 ? "-" : "",
                m / 3600, m / 60 % 60, m % 60);
  return buf;
}

std::string entryTable(const ReportView& v) {
  static const char* const kFull = "YYYY/MM/DD hh:mm";
  std::string out =
      "<section><h2>Entries</h2><table class=\"entries\"><thead><tr><th>Start</th><th>End</th>"
      "<th class=\"n\">Duration</th><th>Tags</th></tr></thead><tbody>";
  for (const StoredEntry& stored : v.entries) {
    const timeentries::TimeEntry& e = *stored.entry;
    const platform::CivilTime s = e.GetStart().civil();
    std::string end = "running";
    // The end is read only from an entry that has one; a running entry keeps the word.
    if (!e.IsRunning()) {
      const platform::CivilTime c = e.GetEnd().civil();
      // Year, month and day are all compared, as the day number alone would match across months.
      // An entry from 09:00 to 12:30 shows just the time of its end, while one from 22:30 to 01:15
      // shows the date again.
      const bool sameDay = c.year == s.year && c.month == s.month && c.day == s.day;
      end = platform::FormatTime(e.GetEnd(), sameDay ? "hh:mm" : kFull);
    }
    std::string tags;
    const std::vector<std::string>& list = e.GetTags()->List();
    for (const std::string& t : list) tags += tagText(t);
    // An untagged entry gets the same "(no tag)" mark as in the tag table instead of an empty
    // cell.
    if (list.empty()) tags = tagText(std::nullopt);
    out += "<tr>" + cell(platform::FormatTime(e.GetStart(), kFull), "") + cell(end, "") +
           cell(hmmss(CountedDuration(e, v.until))) + cell(tags, "tags") + "</tr>";
  }
  return out + "</tbody></table></section>";
}

std::string summary(const ReportView& v) {
  // Both arguments go in unescaped, since values may hold markup such as the data element below.
  const auto item = [](const std::string& label, const std::string& value) {
    return "<li><span class=\"label\">" + label + "</span><span class=\"value\">" + value +
           "</span></li>";
  };
  std::string out = "<ul class=\"summary\">" +
                    item("Hours", "<data value=\"" + seconds(v.tally.total) + "\">" +
                                      HoursText(v.tally.total, v.step) + "</data>") +
                    item("h:mm", HmmText(v.tally.total, v.step)) +
                    item("Entries", std::to_string(v.tally.entries));
  // Like the billing columns, these items appear only where the report bills, and a step without a
  // currency gives the hours alone.
  if (v.billing.step) out += item("Billed hours", HoursText(v.tally.billed, Duration()));
  if (v.billing.priced()) {
    out += item("Amount", AmountOf(v, TotalAmount(v)) + " " + EscapeHtml(*v.billing.currency));
  }
  return out + "</ul>";
}

std::string footer(const ReportView& v) {
  std::string out = "<footer><p>Hours are rounded to " + EscapeHtml(v.step.toString()) +
                    " (the roundto setting) as kavo list rounds its day totals; an entry counts "
                    "for the day it began on.";
  out += " Bars share an entry with several tags equally among them.</p>";
  // Tells the reader how the amounts came about, so it has to change together with the rules in
  // the billing code.
  if (v.billing.step || v.billing.priced()) {
    out += "<p>Billed:";
    if (v.billing.step) {
      out += " each entry rounded up to " + EscapeHtml(v.billing.step->toString()) +
             " before summing;";
    }
    if (v.billing.priced()) {
      const std::string& cur = *v.billing.currency;
      // Can be missing when rates were given for tags alone.
      if (v.billing.defaultRate) {
        out +=
            " " + RateText(*v.billing.defaultRate, v.minorDigits) + " " + EscapeHtml(cur) + "/h;";
      }
      // Listed in the order given, which is also the order in which RateOf tries them: with
      // several matching tags, the one named first here sets the rate.
      for (const auto& [tag, rate] : v.billing.tagRates) {
        out += " <bdi>" + EscapeHtml(tag) + "</bdi> " + RateText(rate, v.minorDigits) + " " +
               EscapeHtml(cur) + "/h;";
      }
      out += " each line's amount rounded once to the currency's minor unit.";
    }
    out += "</p>";
  }
  return out + "<p>Made by kavo-report.</p></footer>";
}

}  // namespace

std::string HtmlToString(const ReportView& v) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
      EscapeHtml(v.title) + "</title>\n<style>" + kHtmlStyle + "</style>\n</head>\n<body>\n";
  // The period is put together as plain text with its suffix and escaped once where it is
  // inserted; escaping it here as well would show the entities on the page.
  std::string period = PeriodInWords(v.from, v.to);
  if (v.loadType == timeentries::TypeArchive) period += " (archive)";
  if (v.loadType == timeentries::TypeAll) period += " (all entries)";
  out += "<header><h1>" + EscapeHtml(v.title) + "</h1><p class=\"period\">" + EscapeHtml(period) +
         "</p>";
  // Ends the page early but completely, with its closing tags; the summary, chart, tables and
  // footer are left out when there is nothing to count.
  if (v.tally.entries == 0) {
    return out + "</header>\n<main><p>No entries in " + EscapeHtml(PeriodLine(v)) +
           "</p></main>\n</body>\n</html>\n";
  }
  // The header opened above is closed here, after the summary, so this line and the early return
  // each have to close it.
  out += summary(v) + "</header>\n<main>\n<figure>" + SvgChartElement(v) + "</figure>\n" +
         tagTable(v) + "\n" + periodTable(v) + "\n";
  // Entries are listed on request, as the list grows with the period while the tables stay short.
  if (v.listEntries) out += entryTable(v) + "\n";
  return out + "</main>\n" + footer(v) + "\n</body>\n</html>\n";
}

}  // namespace kavo::tools::report
