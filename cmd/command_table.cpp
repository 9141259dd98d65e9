/*
 * Holds the operation table that joins each command word to its handler and help lines, and
 * answers lookups in it. Rows refer to the help arrays by span, without copying, so those arrays
 * must have static storage. An alias is a row of its own with the same handler as the full word. A
 * new operation needs a help array, a row and a larger array size, and the completion scripts must
 * list its word too.
 */
#include "cmd/command_table.h"

#include <array>

namespace kavo::cmd {
namespace {

// Help texts. The first line of each operation starts at column 0 and puts
// its "- " at column 24, so continuation lines are indented by 26 blanks;
// config and list indent their sub-items further.
constexpr std::string_view kAddHelp[] = {
    "add [duration] [+tags]  - Add a timer for the given duration",
    "                          with the given tags",
};
constexpr std::string_view kContHelp[] = {
    "cont [time]             - Continue the last stopped timer",
};
// The setting names printed here are matched byte for byte by setSetting in config_command.cpp, so
// a renamed key must change in both places.
constexpr std::string_view kConfigHelp[] = {
    "config [command]        - Perform configuration",
    "       list             - List current configuration",
    "       reset            - Reset current configuration",
    "       Configuration Options:",
    "         dbdir=[database directory]",
    "         dbname=[database filename]",
    "         dbarchname=[archive database filename]",
};
constexpr std::string_view kDetailHelp[] = {
    "detail @id              - Print details about a timer",
};
constexpr std::string_view kDeleteHelp[] = {
    "delete @id              - Delete a timer",
};
// The word has its own help text, but its row runs cmdStopTimer, so a change to that handler
// changes both end and stop.
constexpr std::string_view kEndHelp[] = {
    "end                     - The same as stop",
};
constexpr std::string_view kHelpHelp[] = {
    "help                    - Print this",
};
constexpr std::string_view kListHelp[] = {
    "list [duration] [+tags] - List time entries",
    "                          valid values of [duration] include:",
    "                            :day   - List all entries for the current day",
    "                            :week  - List all entries for the current week",
    "                            :month - List all entries for the current month",
    "                            :year  - List all entries for the current year",
    "                            Or other date values, we'll try to parse it.",
    "                          To list entries by tag, preceed the tags with a +",
};
constexpr std::string_view kLsHelp[] = {
    "ls [duration] [+tags]   - The same as list",
};
constexpr std::string_view kModifyHelp[] = {
    "modify [+tags]          - Modify a timer",
};
// A row of its own is needed because FindOperation accepts no shortened words; both rows run
// cmdModifyTimer.
constexpr std::string_view kModHelp[] = {
    "mod [+tags]             - Modify a timer",
};
constexpr std::string_view kRemoveHelp[] = {
    "remove @id              - See 'delete'",
};
constexpr std::string_view kStatusHelp[] = {
    "status                  - Print the status of all active timers",
};
constexpr std::string_view kStartHelp[] = {
    "start [time] [+tags] - Start a timer with the given tags (space separated)",
    "                          If the first sub-argument given looks like a time,",
    "                          the timer will be started then (past or future).",
    "                          If a timer is already running it'll be stopped",
};
constexpr std::string_view kStopHelp[] = {
    "stop [time]             - Stops the current timer",
    "                          If the first sub-argument given looks like a time,",
    "                          the timer will be stopped then (past or future).",
};
constexpr std::string_view kSwitchHelp[] = {
    "switch [+tags]       - Stop all currently running timers and start a new",
    "                          one with the given tags",
};
constexpr std::string_view kArchiveHelp[] = {
    "archive [date]          - Archive all entries older than the given date",
};
constexpr std::string_view kFuzzyParseHelp[] = {
    "fuzzyparse              - Parse the next argument as a date/time and print",
    "                          the RFC3339 result. (Basically for testing)",
};
constexpr std::string_view kTagsHelp[] = {
    "tags                    - List all tags that have been used in non-archived",
    "                          time entries",
};

// clang-format off
const std::array<Operation, 19> kOperations = {{
    {"add", cmdAddTimer, kAddHelp},
    {"cont", cmdContinueTimer, kContHelp},
    {"config", cmdDoConfig, kConfigHelp},
    {"detail", cmdPrintDetail, kDetailHelp},
    {"delete", cmdDeleteTimer, kDeleteHelp},
    {"end", cmdStopTimer, kEndHelp},
    {"help", cmdPrintHelp, kHelpHelp},
    {"list", cmdPrintList, kListHelp},
    {"ls", cmdPrintList, kLsHelp},
    {"modify", cmdModifyTimer, kModifyHelp},
    {"mod", cmdModifyTimer, kModHelp},
    {"remove", cmdDeleteTimer, kRemoveHelp},
    {"status", cmdPrintStatus, kStatusHelp},
    {"start", cmdStartTimer, kStartHelp},
    {"stop", cmdStopTimer, kStopHelp},
    {"switch", cmdSwitchTimer, kSwitchHelp},
    {"archive", cmdDoArchive, kArchiveHelp},
    {"fuzzyparse", cmdDoFuzzyParse, kFuzzyParseHelp},
    {"tags", cmdListTags, kTagsHelp},
}};
// clang-format on

}  // namespace

// The span looks into constant static data, so callers may keep it, and pointers to its rows,
// while the program runs. The array size is written by hand: a size above the number of rows would
// add rows with an empty word, which FindOperation would return for an empty argument.
std::span<const Operation> Operations() { return kOperations; }

const Operation* FindOperation(std::string_view word) {
  // Scans in table order, which is enough for so few rows: "ls" is found at the ninth, while
  // "List" passes all of them and gives nullptr.
  for (const Operation& op : kOperations) {
    // Lengths are compared too, so "mod" does not stop at the earlier row "modify".
    if (op.word == word) return &op;
  }
  return nullptr;
}

// Aliases appear as words of their own, so both "list" and "ls" are returned. The vector belongs
// to the caller; its views point at the literals in the table.
std::vector<std::string_view> OperationWords() {
  std::vector<std::string_view> words;
  words.reserve(kOperations.size());
  for (const Operation& op : kOperations) words.push_back(op.word);
  return words;
}

}  // namespace kavo::cmd
