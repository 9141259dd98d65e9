#include "timeentries/recent_texts.h"

#include <cstring>

namespace kavo::timeentries {
namespace {

uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

size_t RecentTexts::placeOf(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  // The length and the last words: texts that differ there go to places
  // of their own, and those that differ only before them share one, which
  // costs only work done again. Read in words that end at the text's end,
  // or byte by byte when it is shorter than one.
  constexpr uint64_t kOdd = 0xD6E8FEB86659FD93;
  uint64_t h = n * 0x9E3779B97F4A7C15;
  if (n >= 8 * kMixedWords) {
    // As many words as always: the steps are laid out one after another.
    for (size_t i = 1; i <= kMixedWords; ++i) h = (h ^ load8(p + n - 8 * i)) * kOdd;
  } else if (n >= 8) {
    for (size_t end = n; end >= 8; end -= 8) h = (h ^ load8(p + end - 8)) * kOdd;
  } else {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * kOdd;
  }
  return static_cast<size_t>(h >> (64 - kPlaceBits));
}

}  // namespace kavo::timeentries
