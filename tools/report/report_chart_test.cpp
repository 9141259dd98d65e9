/*
 * Checks the drawing pieces in isolation: how a share of time becomes blocks, and how text is
 * measured, cut and padded. Non-ASCII samples matter here, since counting bytes instead of
 * characters would give other widths.
 */
#include "tools/report/report_chart.h"

#include <gtest/gtest.h>

#include "tools/report/text_width.h"

namespace kavo::tools::report {
namespace {

using platform::Duration;
using platform::kMinute;

// The one-nanosecond cases round to zero units and are lifted to one, which shows as "▏" or, with
// ascii, "#".
TEST(BarText, FullBlocksAndEighths) {
  struct Case {
    Duration part, whole;
    int width;
    bool ascii;
    const char* bar;
  } cases[] = {
      {kMinute * 60, kMinute * 60, 4, false, "████"},
      {kMinute * 30, kMinute * 60, 4, false, "██"},
      {kMinute * 30, kMinute * 60, 3, false, "█▌"},
      {kMinute * 10, kMinute * 80, 1, false, "▏"},   // one eighth of a cell
      {kMinute * 70, kMinute * 80, 1, false, "▉"},   // seven eighths
      {Duration(1), kMinute * 600, 10, false, "▏"},  // never empty when positive
      {Duration(0), kMinute * 60, 10, false, ""},
      {-kMinute, kMinute * 60, 10, false, ""},         // a damaged entry's negative span
      {kMinute * 90, kMinute * 60, 4, false, "████"},  // never beyond the width
      {kMinute * 30, kMinute * 60, 3, true, "##"},     // 1.5 cells round up
      {kMinute * 20, kMinute * 60, 3, true, "#"},
      {Duration(1), kMinute * 600, 10, true, "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    EXPECT_EQ(BarText(c.part, c.whole, c.width, c.ascii), c.bar);
  }
}

// The ellipsis counts toward the width: three columns hold "üm" and "…". At width 0 even the
// ellipsis is dropped. Padding never cuts, so "long" stays whole at width 2.
TEST(TextWidth, CountsCodePointsAndCutsAtTheirBoundaries) {
  EXPECT_EQ(DisplayWidth("ümlaut"), 6u);
  EXPECT_EQ(DisplayWidth("█▌"), 2u);
  EXPECT_EQ(FitWidth("ümlaut", 6, "…"), "ümlaut");
  EXPECT_EQ(FitWidth("ümlaut", 3, "…"), "üm…");
  EXPECT_EQ(FitWidth("üümlaut", 2, "~"), "ü~");
  EXPECT_EQ(FitWidth("abc", 0, "~"), "");
  EXPECT_EQ(PadLeft("ü", 3), "  ü");
  EXPECT_EQ(PadRight("ü", 3), "ü  ");
  EXPECT_EQ(PadRight("long", 2), "long");
}

}  // namespace
}  // namespace kavo::tools::report
