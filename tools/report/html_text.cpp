#include "tools/report/html_text.h"

#include <cstdint>

#include "tools/common/utf8.h"

namespace kavo::tools::report {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The code point of the well-formed sequence of `len` bytes at s[i].
uint32_t codePoint(std::string_view s, size_t i, size_t len) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  uint32_t cp = len == 1 ? lead : lead & (0x7Fu >> len);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return cp;
}

size_t lengthOf(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
}

bool refused(uint32_t cp) {
  if (cp == '\t' || cp == '\n') return false;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu;
}

}  // namespace

std::string EscapeHtml(std::string_view raw) {
  bool replaced = false;
  const std::string s = ValidUtf8(raw, &replaced);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = lengthOf(static_cast<unsigned char>(s[i]));
    const uint32_t cp = codePoint(s, i, len);
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (refused(cp)) {
          out += kReplacement;
        } else {
          out.append(s, i, len);
        }
    }
    i += len;
  }
  return out;
}

}  // namespace kavo::tools::report
