#pragma once

#include <optional>
#include <string>

namespace kavo::tools::report {

// How a tag is drawn in the charts of the pages. The colour depends on
// the tag's text alone, so a tag looks the same in every report. Colours
// come from a palette whose colours stay apart for the common
// colour-vision deficiencies (Okabe and Ito's); since tags are many and
// colours seven, two thirds of the tags are drawn hatched with white
// stripes, rising or falling, which tells most tags of one colour apart
// (21 styles in all; two tags may still share one). Entries without tags
// are grey.
struct TagStyle {
  const char* colour;  // "#rrggbb"
  int hatch = 0;       // 0 solid, 1 stripes rising to the right, 2 falling
  int index = -1;      // 0..20 for a tag, -1 for no tag: the style's own number
};

TagStyle TagStyleOf(const std::optional<std::string>& tag);

}  // namespace kavo::tools::report
