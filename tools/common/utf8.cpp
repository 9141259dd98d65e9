/*
 * Tells valid UTF-8 from other bytes and can replace the bytes that are not valid. Both public
 * functions walk the text by the lengths sequenceAt returns, where 0 means that no valid sequence
 * starts at that byte.
 */
#include "tools/common/utf8.h"

#include <cstdint>

namespace kavo::tools {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t sequenceAt(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
  if (len <= 1) return len;
  if (i + len > s.size()) return 0;
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3 = 0x0F.
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if (!isContinuation(next)) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The least code point for each length refuses overlong forms: C0 AF decodes to 0x2F, which is
  // below 0x80.
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = sequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Sets *replaced but does not clear it, so the caller must start it at false.
std::string ValidUtf8(std::string_view s, bool* replaced) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = sequenceAt(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      *replaced = true;
      // Only one byte is skipped, so valid text right after a bad byte is kept.
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace kavo::tools
