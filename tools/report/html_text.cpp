/*
 * Makes text fit for markup by decoding it one code point at a time and appending a character
 * reference, a replacement or the original bytes.
 */
#include "tools/report/html_text.h"

#include <cstdint>

#include "config/toml_text.h"

namespace kavo::tools::report {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool refused(uint32_t cp) {
  if (cp == '\t' || cp == '\n') return false;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFEu) == 0xFFFEu;
}

}  // namespace

std::string EscapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t len = config::DecodeUtf8(s.substr(i), &cp);
    if (len == 0) {  // a byte of no UTF-8 sequence
      out += kReplacement;
      // Only one byte is skipped, so decoding resumes at the very next one and valid text after a
      // stray byte survives.
      ++i;
      continue;
    }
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
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  return out;
}

}  // namespace kavo::tools::report
