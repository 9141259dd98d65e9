#pragma once

#include <optional>
#include <string>

namespace kavo::tools::report {

// How a tag is drawn in the charts of the pages. The colour depends on
// the tag's text alone, so a tag looks the same in every report. Colours
// come from a palette whose colours stay apart for the common
// colour-vision deficiencies (Okabe and Ito's); since tags are many and
// colours seven, half the tags are drawn hatched with white stripes, which
// tells apart two tags of one colour. Entries without tags are grey.
struct TagStyle {
  const char* colour;  // "#rrggbb"
  bool hatched = false;
  int index = -1;  // 0..13 for a tag, -1 for no tag: the style's own number
};

TagStyle TagStyleOf(const std::optional<std::string>& tag);

}  // namespace kavo::tools::report
