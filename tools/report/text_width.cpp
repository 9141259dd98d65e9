/*
 * Makes text fit for a table by escaping what would disturb a terminal and by measuring, cutting
 * and padding in columns rather than bytes. Everything walks the text through decode(), one code
 * point at a time, and columnsOf() gives each its width. The measuring functions treat control
 * characters no differently from others, so text that may hold them goes through ShownText first.
 */
#include "tools/report/text_width.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tools/report/char_width_table.h"

namespace kavo::tools::report {
namespace {

// One code point of UTF-8 text: its value and its length in bytes; a byte
// that starts no valid sequence stands alone (valid false).
struct CodePoint {
  char32_t value = 0;
  size_t length = 1;
  bool valid = false;
};

// Needs `at` below s.size(). Every failure reports length 1, so callers still move on and the
// bytes after it are decoded afresh. E2 80 A6 starts as 2, becomes 0x80, then 0x2026.
CodePoint decode(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1, true};
  size_t length = 0;
  char32_t min = 0;
  char32_t value = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, min = 0x80, value = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, min = 0x800, value = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, value = b0 & 0x07;
  } else {
    return {b0, 1, false};
  }
  if (at + length > s.size()) return {b0, 1, false};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {b0, 1, false};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // `min` refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogates and values
  // past U+10FFFF are no characters either.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {b0, 1, false};
  }
  return {value, length, true};
}

// The ranges must be sorted and must not overlap: only the last one that starts at or before `c`
// is looked at.
template <size_t N>
bool inRanges(const CodeRange (&ranges)[N], char32_t c) {
  const CodeRange* it =
      std::upper_bound(std::begin(ranges), std::end(ranges), c,
                       [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

size_t columnsOf(const CodePoint& cp) {
  if (!cp.valid) return 1;
  if (inRanges(kZeroWidth, cp.value)) return 0;
  if (inRanges(kDoubleWidth, cp.value)) return 2;
  return 1;
}

std::string escaped(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::string ShownText(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const CodePoint cp = decode(s, i);
    if (!cp.valid) {
      out += escaped("\\x%02x", cp.value);
    } else if (cp.value == '\t') {
      out += "\\t";
    } else if (cp.value == '\n') {
      out += "\\n";
    } else if (cp.value == '\r') {
      out += "\\r";
    } else if (cp.value < 0x20 || cp.value == 0x7F) {
      out += escaped("\\x%02x", static_cast<unsigned>(cp.value));
    } else if (cp.value >= 0x80 && cp.value <= 0x9F) {
      out += escaped("\\u%04x", static_cast<unsigned>(cp.value));
    } else {
      out += s.substr(i, cp.length);
    }
    i += cp.length;
  }
  return out;
}

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    const CodePoint cp = decode(s, i);
    width += columnsOf(cp);
    i += cp.length;
  }
  return width;
}

std::string FitWidth(std::string_view s, size_t width, std::string_view ellipsis) {
  if (DisplayWidth(s) <= width) return std::string(s);
  // Without this, width - 1 would wrap round and the loop would keep the whole text.
  if (width == 0) return "";
  // Keep what fits in width - 1 columns and put the ellipsis in the last.
  size_t used = 0;
  size_t end = 0;
  while (end < s.size()) {
    const CodePoint cp = decode(s, end);
    const size_t w = columnsOf(cp);
    // Width 4 leaves 3 columns for text: of three double-width characters one stays, and the
    // result takes 3 columns with the ellipsis. A zero-width mark still fits when the columns are
    // used up.
    if (used + w > width - 1) break;
    used += w;
    end += cp.length;
  }
  return std::string(s.substr(0, end)) + std::string(ellipsis);
}

std::string PadRight(std::string_view s, size_t width) {
  const size_t w = DisplayWidth(s);
  // Compared before subtracting, since the sizes are unsigned: "ab" at width 5 gets three blanks,
  // at width 1 none.
  return std::string(s) + std::string(w < width ? width - w : 0, ' ');
}

std::string PadLeft(std::string_view s, size_t width) {
  const size_t w = DisplayWidth(s);
  return std::string(w < width ? width - w : 0, ' ') + std::string(s);
}

}  // namespace kavo::tools::report
