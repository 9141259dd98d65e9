#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::timeentries {

// Texts met before, each remembered in the one place that its bytes lead
// to, which it takes over from whatever text was there: for skipping work
// that an equal text has had done already. A lookup costs one comparison
// at most, however texts collide; a text pushed out only has its work done
// again. The empty text is never remembered.
class RecentTexts {
 public:
  RecentTexts() : places_(size_t{1} << kPlaceBits) {}

  // True when `text` is remembered; otherwise false, and it is from now.
  bool Recall(std::string_view text) {
    if (text.empty()) return false;
    std::string& place = places_[placeOf(text)];
    if (place == text) return true;
    place.assign(text);
    return false;
  }

 private:
  static constexpr int kPlaceBits = 12;
  static constexpr size_t kMixedWords = 6;

  // A mix of the length of `text` and its last kMixedWords words, cut to
  // kPlaceBits.
  static size_t placeOf(std::string_view text);

  std::vector<std::string> places_;
};

}  // namespace kavo::timeentries
