#include "timeentries/distinct_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kavo::timeentries {
namespace {

// Texts of every length the table tells apart differently (none, 1..3,
// 4..7, 8..16 and longer), texts that differ only in a byte that a
// shorter text's pieces cover twice or a longer text's words miss, and
// enough of them that the table grows several times, each added thrice in
// turns: each comes back once, in the order first added.
TEST(DistinctTextsTest, KeepsEachTextOnceWhateverItsLength) {
  std::vector<std::string> texts = {
      "",
      "a",
      "ab",
      "ba",
      "aba",
      "abb",
      "abcd",
      "abcde",
      "abxde",
      "abcdefg",
      "abcdefgh",
      "abcdefgh1",
      "abcdefgi",
      "0123456789abcdef",
      "0123456789abcdeF",
      "0123456789xbcdef",
      "0123456789abcdef!",
      "01234567_middle_89abcdef",
      "01234567_middlE_89abcdef",
      std::string("a\0b", 3),
      std::string("a\0c", 3),
      std::string(300, 'x'),
      std::string(300, 'x') + "y",
  };
  for (int i = 0; i < 500; ++i) texts.push_back("client-" + std::to_string(i));
  DistinctTexts set;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : texts) set.Add(text);
  }
  EXPECT_EQ(std::move(set).TakeTexts(), texts);
}

// A set added to another brings only the texts that other lacks.
TEST(DistinctTextsTest, AddsAnotherSetsTextsItLacks) {
  DistinctTexts a, b;
  for (const char* text : {"work", "home"}) a.Add(text);
  for (const char* text : {"home", "billable", "work", "client-1"}) b.Add(text);
  a.AddAll(b);
  EXPECT_EQ(std::move(a).TakeTexts(),
            (std::vector<std::string>{"work", "home", "billable", "client-1"}));
}

}  // namespace
}  // namespace kavo::timeentries
