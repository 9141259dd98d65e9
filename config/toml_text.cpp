/*
 * Converts between UTF-8 bytes and code points, and builds the quoted forms that error texts and
 * written TOML use. DecodeUtf8 decides what is well formed: IsValidUtf8 loops over it, and
 * appendEscapedChar, shared by QuoteChar and QuoteText, takes its zero result as the sign to show
 * a raw byte in hex. EscapeTomlString works byte by byte without decoding, so malformed input
 * would pass through it unnoticed. No state is kept between calls.
 */
#include "config/toml_text.h"

#include <cstdio>

namespace kavo::config {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters that show nothing or move the cursor when printed literally.
bool isInvisible(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
         (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF ||
         (cp >= 0xFFF0 && cp <= 0xFFFF) || (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

// Appends one character of s and sets *used to the bytes it took. *used is at least 1 even for
// malformed input, which is what makes the loop in QuoteText end. s must not be empty.
void appendEscapedChar(std::string& out, std::string_view s, size_t* used, char quote) {
  uint32_t cp = 0;
  size_t n = DecodeUtf8(s, &cp);
  char buf[16];
  // Only the offending byte is consumed, so decoding resumes right after it: the bytes E2 41 come
  // out as \xe2 followed by A.
  if (n == 0) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[0]));
    out += buf;
    *used = 1;
    return;
  }
  *used = n;
  switch (cp) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Tested before the printable branch, which would append the quote bare. Only the caller's own
  // delimiter is escaped, so an apostrophe stays plain inside QuoteText.
  if (cp == static_cast<uint32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (cp < 0x80 && !isInvisible(cp)) {
    out += static_cast<char>(cp);
  } else if (cp < 0x80) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    out += buf;
  } else if (isInvisible(cp)) {
    if (cp <= 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    }
    out += buf;
  } else {
    out.append(s.substr(0, n));
  }
}

}  // namespace

size_t DecodeUtf8(std::string_view s, uint32_t* cp) {
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  uint32_t v;
  uint32_t min;
  // The lead byte gives the length and the top bits of v; min is the smallest code point that
  // needs that length. E2 82 AC starts with v = 2, then becomes 0x82 and finally 0x20AC.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, v = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, v = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, v = b0 & 0x07u, min = 0x10000;
  } else {
    // Stray continuation bytes (80 to BF) and F8 to FF cannot start a sequence.
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (!isContinuation(b)) return 0;
    v = (v << 6) | (b & 0x3Fu);
  }
  // Refuses overlong forms (C0 80 gives 0, below 0x80), values past U+10FFFF, and surrogates (ED
  // A0 80 gives 0xD800).
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// Nothing is checked here: a surrogate would become three bytes that DecodeUtf8 refuses. U+00E9
// becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    uint32_t cp;
    size_t n = DecodeUtf8(s, &cp);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string QuoteChar(std::string_view s) {
  std::string out = "'";
  if (!s.empty()) {
    size_t used;
    appendEscapedChar(out, s, &used, '\'');
  }
  out += '\'';
  return out;
}

std::string QuoteText(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    size_t used;
    appendEscapedChar(out, s, &used, '"');
    s.remove_prefix(used);
  }
  out += '"';
  return out;
}

std::string EscapeTomlString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for controls
    // below; as unsigned they are copied unchanged.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // TOML allows neither C0 controls nor DEL raw in a basic string.
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

bool IsBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsBareKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!IsBareKeyChar(c)) return false;
  }
  return true;
}

}  // namespace kavo::config
