#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "config/toml_text.h"

namespace kavo::config {

// A reading position in TOML text, with the lookahead and the failure
// helpers that the document reader and the string reader share. A failure
// keeps its reason and the position where reading stopped.
class TomlScanner {
 protected:
  TomlScanner(std::string_view in, size_t pos) : in_(in), pos_(pos) {}

  std::string_view rest() const { return in_.substr(pos_); }
  bool eof() const { return pos_ >= in_.size(); }
  char peek(size_t ahead = 0) const { return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0'; }
  bool atNewline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  void skipNewline() { pos_ += peek() == '\r' ? 2u : 1u; }

  bool fail(std::string reason) {
    reason_ = std::move(reason);
    errPos_ = pos_;
    return false;
  }
  // `before`, the character at the current position (QuoteChar), `after`.
  bool failAt(std::string_view before, std::string_view after = "") {
    if (eof()) return fail("unexpected EOF");
    std::string r(before);
    r += QuoteChar(rest());
    r += after;
    return fail(std::move(r));
  }

  std::string_view in_;
  size_t pos_;
  size_t errPos_ = 0;
  std::string reason_;
};

}  // namespace kavo::config
