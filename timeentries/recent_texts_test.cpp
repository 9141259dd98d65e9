#include "timeentries/recent_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kavo::timeentries {
namespace {

// A text is recalled only when an equal one was met: not when one of the
// same length that differs only before its last words was (the two share
// a place), nor a longer one; short texts are no exception, and the empty
// one is never recalled.
TEST(RecentTextsTest, RecallsOnlyATextEqualToOneRemembered) {
  const std::string tail(64, 't');
  const std::string a = "a" + tail, b = "b" + tail;
  RecentTexts recent;
  EXPECT_FALSE(recent.Recall(a));
  EXPECT_TRUE(recent.Recall(a));
  EXPECT_FALSE(recent.Recall(b));
  EXPECT_TRUE(recent.Recall(b));
  EXPECT_FALSE(recent.Recall(b + "x"));
  for (const std::string text : {"x", "xy", "work", "billable", "project-12"}) {
    EXPECT_FALSE(recent.Recall(text)) << text;
    EXPECT_TRUE(recent.Recall(text)) << text;
  }
  EXPECT_FALSE(recent.Recall(""));
  EXPECT_FALSE(recent.Recall(""));
}

}  // namespace
}  // namespace kavo::timeentries
