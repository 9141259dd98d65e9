/*
 * Pins what the help operation prints, byte for byte, by running whole command lines through the
 * in-process harness. One test compares the general help, the format list and the answers to other
 * arguments; the other counts the lines of the general help. A change to the operation table's
 * order or help lines, or to the accepted formats, has to be made in the expected texts as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cmd/testing/harness.h"

namespace kavo::cmd {
namespace {

// The whole help text, byte for byte, operations in table order.
const char kHelp[] =
    "kavo - A simple timekeeping application\n"
    "\n"
    "Usage: kavo [@timerID] [operation] [tags...]\n"
    "   add [duration] [+tags]  - Add a timer for the given duration\n"
    "                             with the given tags\n"
    "\n"
    "   cont [time]             - Continue the last stopped timer\n"
    "\n"
    "   config [command]        - Perform configuration\n"
    "          list             - List current configuration\n"
    "          reset            - Reset current configuration\n"
    "          Configuration Options:\n"
    "            dbdir=[database directory]\n"
    "            dbname=[database filename]\n"
    "            dbarchname=[archive database filename]\n"
    "\n"
    "   detail @id              - Print details about a timer\n"
    "\n"
    "   delete @id              - Delete a timer\n"
    "\n"
    "   end                     - The same as stop\n"
    "\n"
    "   help                    - Print this\n"
    "\n"
    "   list [duration] [+tags] - List time entries\n"
    "                             valid values of [duration] include:\n"
    "                               :day   - List all entries for the current day\n"
    "                               :week  - List all entries for the current week\n"
    "                               :month - List all entries for the current month\n"
    "                               :year  - List all entries for the current year\n"
    "                               Or other date values, we'll try to parse it.\n"
    "                             To list entries by tag, preceed the tags with a +\n"
    "\n"
    "   ls [duration] [+tags]   - The same as list\n"
    "\n"
    "   modify [+tags]          - Modify a timer\n"
    "\n"
    "   mod [+tags]             - Modify a timer\n"
    "\n"
    "   remove @id              - See 'delete'\n"
    "\n"
    "   status                  - Print the status of all active timers\n"
    "\n"
    "   start [time] [+tags] - Start a timer with the given tags (space separated)\n"
    "                             If the first sub-argument given looks like a time,\n"
    "                             the timer will be started then (past or future).\n"
    "                             If a timer is already running it'll be stopped\n"
    "\n"
    "   stop [time]             - Stops the current timer\n"
    "                             If the first sub-argument given looks like a time,\n"
    "                             the timer will be stopped then (past or future).\n"
    "\n"
    "   switch [+tags]       - Stop all currently running timers and start a new\n"
    "                             one with the given tags\n"
    "\n"
    "   archive [date]          - Archive all entries older than the given date\n"
    "\n"
    "   fuzzyparse              - Parse the next argument as a date/time and print\n"
    "                             the RFC3339 result. (Basically for testing)\n"
    "\n"
    "   tags                    - List all tags that have been used in non-archived\n"
    "                             time entries\n"
    "\n";

// Each indented line is the reference time, 2 January 2006 15:04:05 at -07:00, written with one
// accepted pattern, so "1504" stands for hours and minutes without a colon. The order matters
// beyond the display: parseFuzzyTime tries the same list from the top, and "1504" standing first
// is why "2024" reads as 20:24. The closing blank line is the one cmdPrintHelp writes after any
// argument.
const char kFormats[] =
    "Supported date/time formats:\n"
    "  1504\n"
    "  15:04\n"
    "  3:04PM\n"
    "  2006-01-02T15:04:05-07:00\n"
    "  2006-01-02T15:04:05\n"
    "  2006-01-02T15:04\n"
    "  Jan  2 15:04:05\n"
    "  02 Jan 06 15:04:05\n"
    "  02 Jan 06 15:04 MST\n"
    "  01/02/2006 15:04\n"
    "  01/02/2006 15:04:05\n"
    "  01/02/06 15:04\n"
    "  01/02/06 15:04:05\n"
    "  2006-01-02\n"
    "  2006-01-02 15:04\n"
    "  2006-01-02 15:04:05\n"
    "  20060102\n"
    "  20060102 15:04\n"
    "  20060102 15:04:05\n"
    "  20060102 1504\n"
    "  20060102 150405\n"
    "  20060102T15:04\n"
    "  20060102T15:04:05\n"
    "  20060102T1504\n"
    "  20060102T150405\n"
    "\n";

// An argument that is not exactly "formats" is no error: it gives a lone newline and exit code 0.
// The comparison is case-sensitive, and an empty string still counts as an argument, so {"help",
// ""} does not fall back to the general help.
TEST(HelpTest, Outputs) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"help"}, kHelp},
      {{"help", "formats"}, kFormats},
      {{"help", "formats", "xyz"}, kFormats},  // only the first argument counts
      {{"help", "x"}, "\n"},
      {{"help", "Formats"}, "\n"},
      {{"help", "x", "formats"}, "\n"},
      {{"help", ""}, "\n"},
  };
  // One harness serves all the cases, so each comparison relies on out() and err() holding the
  // output of the latest run only, not a running total.
  testing::Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(h.Run(c.args), 0);
    EXPECT_EQ(h.out(), c.out);
    EXPECT_EQ(h.err(), "");
  }
}

// The sum is 3 heading lines (title, blank, usage), 41 lines of operation help and one blank line
// after each of the 19 operations: 3 + 41 + 19 = 63. Adding an operation with a single help line
// raises it by 2. Newlines are counted, so a last line without one would go unnoticed here.
TEST(HelpTest, HelpHasSixtyThreeLines) {
  testing::Harness h;
  ASSERT_EQ(h.Run({"help"}), 0);
  const std::string out = h.out();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 63);
}

}  // namespace
}  // namespace kavo::cmd
