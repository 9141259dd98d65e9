/*
 * Checks how the first argument selects an operation, once through whole runs and once against the
 * command table itself. The run tests hand argument lists to a Harness and compare the exit code
 * and the captured text, while the table tests walk Operations() and look words up with
 * FindOperation(). A Harness keeps its temporary home between runs, so the cases of one test share
 * the settings and database files, but each run starts with empty output.
 */
#include "cmd/run.h"

#include <gtest/gtest.h>

#include <set>

#include "cmd/command_table.h"
#include "cmd/testing/harness.h"

namespace kavo::cmd {
namespace {

TEST(RunTest, WordsNotInTheTableAreUnknown) {
  // Words are compared exactly; the operation is always the first argument.
  const std::vector<std::vector<std::string>> cases = {
      {"Status"}, {"STOP"}, {"@1", "stop"}, {""}, {"sto"}, {"stop "}, {" help"}, {"+work"},
  };
  testing::Harness h;
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(h.Run(args), 1);
    EXPECT_EQ(h.out(), "Unknown command\n");
    EXPECT_EQ(h.err(), "");
  }
}

TEST(RunTest, NoArgumentsRunsStatus) {
  testing::Harness h;
  // The harness clock stands still, so the time line of status is the same in both runs and the
  // outputs can be compared whole.
  const int status_code = h.Run({"status"});
  const std::string status_out = h.out();
  EXPECT_EQ(h.Run({}), status_code);
  EXPECT_EQ(h.out(), status_out);
}

TEST(RunTest, HandlerGetsTheArgumentsAfterTheWord) {
  // help reads only its own arguments: the word itself is not among them.
  testing::Harness h;
  EXPECT_EQ(h.Run({"help", "formats"}), 0);
  EXPECT_EQ(h.out().rfind("Supported date/time formats:\n", 0), 0u);
}

TEST(CommandTableTest, NineteenWordsFortyOneLines) {
  std::set<std::string_view> words;
  std::size_t lines = 0;
  for (const Operation& op : Operations()) {
    words.insert(op.word);
    lines += op.help.size();
    ASSERT_FALSE(op.help.empty()) << op.word;
    EXPECT_EQ(op.help.front().rfind(op.word, 0), 0u) << "first help line names " << op.word;
    EXPECT_NE(op.handler, nullptr);
  }
  // The set collapses a word that is listed twice, so this counts distinct words, whereas the line
  // total adds up the help of each row.
  EXPECT_EQ(words.size(), 19u);
  EXPECT_EQ(lines, 41u);
  EXPECT_EQ(OperationWords().size(), 19u);
}

TEST(CommandTableTest, AliasesShareHandlers) {
  const std::pair<const char*, Handler> cases[] = {
      {"stop", cmdStopTimer},     {"end", cmdStopTimer},      {"list", cmdPrintList},
      {"ls", cmdPrintList},       {"modify", cmdModifyTimer}, {"mod", cmdModifyTimer},
      {"delete", cmdDeleteTimer}, {"remove", cmdDeleteTimer}, {"help", cmdPrintHelp},
      {"status", cmdPrintStatus}, {"config", cmdDoConfig},    {"fuzzyparse", cmdDoFuzzyParse},
  };
  for (const auto& [word, handler] : cases) {
    const Operation* op = FindOperation(word);
    ASSERT_NE(op, nullptr) << word;
    EXPECT_EQ(op->handler, handler) << word;
  }
  EXPECT_EQ(FindOperation("Stop"), nullptr);
}

}  // namespace
}  // namespace kavo::cmd
