/*
 * Reads one quoted TOML string by choosing one of four loops from its opening delimiter and
 * copying text until the closing one. The loops share a single position and hand special
 * characters to helpers for escapes, quote runs and checked plain characters. A helper that fails
 * records the reason, and its false result travels straight up to the entry function. Text is
 * appended to the output as it is read, so earlier content is kept and a failure can leave part of
 * the string there.
 */
#include "config/toml_strings.h"

#include <cstdint>

#include "config/toml_scanner.h"
#include "config/toml_text.h"

namespace kavo::config {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as control
// characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }

// Serves a single string. The scanner base is private, so the caller sees only the result, the
// position and the reason.
class StringReader : private TomlScanner {
 public:
  StringReader(std::string_view in, size_t pos) : TomlScanner(in, pos) {}

  bool read(std::string* out) {
    // The triple delimiters must be tried first, since they also begin with a single one. An empty
    // "" not followed by a third quote falls through to basicString. Any first character other
    // than a double quote is taken as a literal string's opening, so the caller must start at a
    // delimiter.
    if (rest().starts_with("\"\"\"")) return multilineBasicString(out);
    if (rest().starts_with("'''")) return multilineLiteralString(out);
    return peek() == '"' ? basicString(out) : literalString(out);
  }
  size_t pos() const { return pos_; }
  const std::string& reason() const { return reason_; }

 private:
  // Copies one character of string text, checking it is well-formed
  // UTF-8 and no control character.
  bool stringChar(std::string* out) {
    // Callers have ruled out the end of the input and handled delimiters and newlines, so a
    // carriage return seen here is a lone one and is refused as a control character.
    char c = in_[pos_];
    if (isControl(c)) return failAt("control characters are not allowed in strings, but got ");
    if (static_cast<unsigned char>(c) < 0x80) {
      out->push_back(c);
      ++pos_;
      return true;
    }
    uint32_t cp;
    size_t n = DecodeUtf8(rest(), &cp);
    if (n == 0) return failAt("strings must be valid UTF-8, but got ");
    out->append(in_.substr(pos_, n));
    pos_ += n;
    return true;
  }

  // Through the switch pos_ stays on the letter after the backslash, and the shared step at the
  // end moves past it. Failures return before that step, so they report the position of the
  // letter.
  bool escape(std::string* out) {
    ++pos_;  // the backslash
    if (eof()) return fail("unexpected EOF");
    char c = in_[pos_];
    switch (c) {
      case 'b':
        out->push_back('\b');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case '"':
        out->push_back('"');
        break;
      case '\\':
        out->push_back('\\');
        break;
      case 'u':
      case 'U': {
        size_t len = c == 'u' ? 4 : 8;
        uint32_t cp = 0;
        for (size_t i = 1; i <= len; ++i) {
          // Past the end peek gives '\0', which is no hexadecimal digit, so a truncated escape
          // fails here without a separate length check.
          char h = peek(i);
          int d = isDigit(h)               ? h - '0'
                  : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                           : -1;
          if (d < 0) {
            return fail("invalid Unicode escape " + QuoteText(in_.substr(pos_ - 1, i + 1)) +
                        ": expected " + std::to_string(len) + " hexadecimal digits");
          }
          cp = cp * 16 + static_cast<uint32_t>(d);
        }
        // Eight digits just fill 32 bits, so cp cannot have wrapped. Surrogates must be refused
        // because AppendUtf8 requires a scalar value.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          return fail("invalid Unicode escape " + QuoteText(in_.substr(pos_ - 1, len + 2)) +
                      ": not a Unicode scalar value");
        }
        AppendUtf8(*out, cp);
        // Moves to the last digit; the common increment below steps over it.
        pos_ += len;
        break;
      }
      default:
        return failAt("invalid escape character ",
                      "; only the following escape characters are allowed: \\b, \\t, \\n, \\f, "
                      "\\r, \\\", \\\\, \\uXXXX, and \\UXXXXXXXX");
    }
    ++pos_;
    return true;
  }

  bool basicString(std::string* out) {
    ++pos_;
    for (;;) {
      if (eof()) return fail("unexpected EOF");
      char c = in_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Tested before stringChar, which would report a newline as a control character.
      if (atNewline()) return fail("strings cannot contain newlines");
      if (c == '\\') {
        // escape consumes the character after the backslash too, so \" never reaches the closing
        // test above.
        if (!escape(out)) return false;
      } else if (!stringChar(out)) {
        return false;
      }
    }
  }

  // A backslash has no special role here and is copied like other text.
  bool literalString(std::string* out) {
    ++pos_;
    for (;;) {
      if (eof()) return fail("unexpected EOF");
      if (in_[pos_] == '\'') {
        ++pos_;
        return true;
      }
      if (atNewline()) return fail("strings cannot contain newlines");
      if (!stringChar(out)) return false;
    }
  }

  // At a run of delimiter characters inside a multi-line string: three
  // close it, and up to two more belong to the text before them.
  bool delimiterRun(char delim, std::string* out, bool* closed) {
    // Counts the whole run before deciding. One or two quotes are text, three close the string,
    // and five add two quotes to the text and close it.
    size_t n = 0;
    while (peek(n) == delim) ++n;
    if (n >= 3) {
      if (n > 5) {
        // Puts the failure at the sixth quote.
        pos_ += 5;
        return fail("multi-line strings cannot end with more than five quote characters");
      }
      out->append(n - 3, delim);
      *closed = true;
    } else {
      out->append(n, delim);
    }
    pos_ += n;
    return true;
  }

  // A newline directly after the opening delimiter is not part of the text; later ones are kept.
  void skipFirstNewline() {
    if (atNewline()) skipNewline();
  }

  bool multilineBasicString(std::string* out) {
    pos_ += 3;
    skipFirstNewline();
    for (;;) {
      if (eof()) return fail("unexpected EOF");
      char c = in_[pos_];
      if (c == '"') {
        bool closed = false;
        if (!delimiterRun('"', out, &closed)) return false;
        if (closed) return true;
      } else if (atNewline()) {
        // The line ending is kept as written. atNewline has shown that a '\r' here is followed by
        // '\n'.
        out->append(c == '\r' ? "\r\n" : "\n");
        skipNewline();
      } else if (c == '\\') {
        // A backslash at the end of a line (blanks may follow it) removes
        // the newline and all white space up to the next text.
        size_t j = pos_ + 1;
        while (j < in_.size() && (in_[j] == ' ' || in_[j] == '\t')) ++j;
        // Blanks after the backslash count only when a newline follows. Otherwise escape gets the
        // backslash and rejects the blank.
        bool lineEnd =
            j < in_.size() &&
            (in_[j] == '\n' || (in_[j] == '\r' && j + 1 < in_.size() && in_[j + 1] == '\n'));
        if (lineEnd) {
          pos_ = j;
          // Continues over blank lines and the next line's indentation, so "a\", an empty line and
          // "  b" join to "ab". The end of the input is left for the outer loop to report.
          while (!eof() && (in_[pos_] == ' ' || in_[pos_] == '\t' || atNewline())) {
            if (atNewline()) {
              skipNewline();
            } else {
              ++pos_;
            }
          }
        } else if (!escape(out)) {
          return false;
        }
      } else if (!stringChar(out)) {
        return false;
      }
    }
  }

  // Like the basic form, but without a backslash case, so lines cannot be joined and escapes stay
  // as typed.
  bool multilineLiteralString(std::string* out) {
    pos_ += 3;
    skipFirstNewline();
    for (;;) {
      if (eof()) return fail("unexpected EOF");
      char c = in_[pos_];
      if (c == '\'') {
        bool closed = false;
        if (!delimiterRun('\'', out, &closed)) return false;
        if (closed) return true;
      } else if (atNewline()) {
        out->append(c == '\r' ? "\r\n" : "\n");
        skipNewline();
      } else if (!stringChar(out)) {
        return false;
      }
    }
  }
};

}  // namespace

// *pos is updated in both outcomes, so after a failure the caller can locate the error with it.
std::string ReadTomlString(std::string_view in, size_t* pos, std::string* out) {
  StringReader reader(in, *pos);
  bool ok = reader.read(out);
  *pos = reader.pos();
  return ok ? std::string() : reader.reason();
}

}  // namespace kavo::config
