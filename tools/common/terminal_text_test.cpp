/*
 * Checks the exact text that the escaping and quoting functions return. The first test goes
 * through a table of inputs, from plain words to control characters and broken UTF-8; the second
 * looks at lengths at, above and across the limit.
 */
#include "tools/common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavo::tools {
namespace {

TEST(TerminalTextTest, ControlCharactersAreWrittenOut) {
  // A literal is split where a hex escape would otherwise take in the digits after it, as in \x9b
  // before 31m.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain tag", "plain tag"},
      {"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},  // clipboard write
      {"\x1b[2J", "\\x1b[2J"},                         // clear screen
      {"line\nbreak\ttab\rback", "line\\x0abreak\\x09tab\\x0dback"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "31m and \xc2\x85",
       "c1 \\u009B31m and \\u0085"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"no utf-8 \xff\xc3", "no utf-8 \\xff\\xc3"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.shown) << c.shown;
}

TEST(TerminalTextTest, QuotesAreCutAtACharactersEnd) {
  // Exactly 200 bytes is still within the limit, so no mark is added.
  EXPECT_EQ(QuoteForTerminal(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(QuoteForTerminal(std::string(500'000'000 / 1000, 'a')),
            std::string(200, 'a') + "... (500000 bytes)");
  // A three-byte character across the limit is left out whole.
  EXPECT_EQ(QuoteForTerminal(std::string(199, 'a') + "\xe2\x82\xac" + "tail"),
            std::string(199, 'a') + "... (206 bytes)");
  // Two input bytes are kept, though they show as eight characters.
  EXPECT_EQ(QuoteForTerminal("\x1b\x1b\x1b\x1b", 2), "\\x1b\\x1b... (4 bytes)");
}

}  // namespace
}  // namespace kavo::tools
