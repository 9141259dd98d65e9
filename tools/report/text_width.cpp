/*
 * Measures, cuts and pads UTF-8 text by counting the bytes that start a code point.
 */
#include "tools/report/text_width.h"

namespace kavo::tools::report {
namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (char c : s) {
    if (!continuationByte(c)) ++width;
  }
  return width;
}

std::string FitWidth(std::string_view s, size_t width, std::string_view ellipsis) {
  if (DisplayWidth(s) <= width) return std::string(s);
  // Must come before the loop, where width - 1 would wrap around.
  if (width == 0) return "";
  // Keep width - 1 code points and put the ellipsis in the last column.
  size_t kept = 0;
  size_t end = 0;
  // Stopping only at a starting byte keeps characters whole: "héllo" at width 3 keeps "hé", three
  // bytes, then the ellipsis.
  while (end < s.size()) {
    if (!continuationByte(s[end])) {
      if (kept == width - 1) break;
      ++kept;
    }
    ++end;
  }
  return std::string(s.substr(0, end)) + std::string(ellipsis);
}

std::string PadRight(std::string_view s, size_t width) {
  const size_t w = DisplayWidth(s);
  // Comparing first keeps the unsigned subtraction from wrapping.
  return std::string(s) + std::string(w < width ? width - w : 0, ' ');
}

std::string PadLeft(std::string_view s, size_t width) {
  const size_t w = DisplayWidth(s);
  return std::string(w < width ? width - w : 0, ' ') + std::string(s);
}

}  // namespace kavo::tools::report
