/*
 * Turns text into a form in which control characters and stray bytes show as visible escapes. Both
 * public functions pass through appendEscaped, which asks sequenceAt what starts at each position
 * and copies or escapes that piece. QuoteForTerminal first finds a cut that splits no character,
 * then escapes only the part before it.
 */
#include "tools/common/terminal_text.h"

#include <cstdio>

namespace kavo::tools {
namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none starts there
// (the same rules as IsUtf8: no overlong forms, no surrogates, nothing past
// U+10FFFF).
size_t sequenceAt(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t n = 0;
  // The range allowed for the second byte, narrowed below for four lead bytes. After E0 it starts
  // at A0, since E0 9F BF would be an overlong U+07FF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

// `end` must lie at the end of a sequence: sequenceAt looks at the whole of `text`, so a sequence
// begun before `end` is copied whole.
void appendEscaped(std::string& out, std::string_view text, size_t end) {
  char buf[8];
  for (size_t i = 0; i < end;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t n = sequenceAt(text, i);
    if (n == 0 || b < 0x20 || b == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
      ++i;
    } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // After the lead byte C2 the second byte equals the code point: C2 9B is U+009B.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      out += buf;
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, text.size());
  return out;
}

std::string QuoteForTerminal(std::string_view text, size_t limit) {
  if (text.size() <= limit) return EscapeForTerminal(text);
  size_t end = 0;
  while (end < limit) {
    const size_t n = sequenceAt(text, end);
    // A stray byte counts as one, as in appendEscaped. The limit counts input bytes, so the
    // escaped result can be longer.
    if (end + (n == 0 ? 1 : n) > limit) break;
    end += n == 0 ? 1 : n;
  }
  std::string out;
  appendEscaped(out, text, end);
  return out + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace kavo::tools
