// The shell completion scripts carry their own copy of the operation words;
// these tests keep those copies equal to the command table.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cmd/command_table.h"
#include "cmd/testing/harness.h"

namespace kavo::cmd {
namespace {

// Copies the words into a set, so the tests compare which words occur, not their order or how
// often.
std::set<std::string> TableWords() {
  std::set<std::string> words;
  for (std::string_view w : OperationWords()) words.emplace(w);
  return words;
}

using testing::ReadSourceFile;

TEST(CompletionWordsTest, BashListsExactlyTheTableWords) {
  const std::string script = ReadSourceFile("completion/kavo.bash");
  // The leading newline ties the match to the start of a line, so an indented or longer name
  // ending the same way is not taken.
  const std::string lead = "\n_kavo_operations=\"";
  const std::size_t at = script.find(lead);
  ASSERT_NE(at, std::string::npos) << "no _kavo_operations in kavo.bash";
  const std::size_t begin = at + lead.size();
  const std::size_t end = script.find('"', begin);
  ASSERT_NE(end, std::string::npos);
  // Reading by whitespace lets the quoted list run over several lines.
  std::istringstream list(script.substr(begin, end - begin));
  std::set<std::string> words;
  for (std::string w; list >> w;) words.insert(w);
  EXPECT_EQ(words, TableWords());
}

TEST(CompletionWordsTest, ZshListsExactlyTheTableWords) {
  // The block "operations=(" ... ")" holds one 'word:description' per line.
  std::istringstream script(ReadSourceFile("completion/_kavo"));
  std::set<std::string> words;
  bool inside = false;
  for (std::string line; std::getline(script, line);) {
    const std::size_t first = line.find_first_not_of(' ');
    const std::string text = first == std::string::npos ? "" : line.substr(first);
    if (!inside) {
      inside = text == "operations=(";
      continue;
    }
    // Stops at the closing line, so quoted text further down adds no words.
    if (text == ")") break;
    const std::size_t colon = text.find(':');
    if (text.size() > 1 && text[0] == '\'' && colon != std::string::npos) {
      // For 'list:List time entries' the colon is at 5, so four characters from position 1 give
      // "list".
      words.insert(text.substr(1, colon - 1));
    }
  }
  // Without the opening line the set stays empty and the comparison fails.
  EXPECT_EQ(words, TableWords());
}

}  // namespace
}  // namespace kavo::cmd
