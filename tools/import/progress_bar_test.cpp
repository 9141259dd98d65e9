#include "tools/import/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kavo::tools {
namespace {

TEST(ProgressBar, DrawsOnlyOnATerminalAfterTheDelayAndClearsItself) {
  double seconds = 0;
  std::ostringstream out;
  {
    ProgressBar bar(out, true, [&] { return seconds; });
    bar.update("Writing", 10, 100);
    seconds = 0.99;
    bar.update("Writing", 500, 1000);
    EXPECT_EQ(out.str(), "");  // a quick import leaves no trace

    seconds = 1.5;
    bar.update("Writing", 500, 1000);
    EXPECT_EQ(out.str(), "\rWriting [###############               ] 500/1,000");
    seconds = 1.55;  // redrawn at most ten times a second
    bar.update("Writing", 600, 1000);
    EXPECT_EQ(out.str(), "\rWriting [###############               ] 500/1,000");
  }
  // Cleared on the way out, so the last line starts clean.
  EXPECT_EQ(out.str(),
            "\rWriting [###############               ] 500/1,000\r" + std::string(50, ' ') + "\r");

  std::ostringstream piped;
  ProgressBar off(piped, false, [] { return 5.0; });
  off.update("Writing", 1, 2);
  off.finish();
  EXPECT_EQ(piped.str(), "");
}

TEST(GroupedCount, PutsACommaBetweenGroupsOfThree) {
  EXPECT_EQ(GroupedCount(0), "0");
  EXPECT_EQ(GroupedCount(999), "999");
  EXPECT_EQ(GroupedCount(9842), "9,842");
  EXPECT_EQ(GroupedCount(1234567), "1,234,567");
}

}  // namespace
}  // namespace kavo::tools
