#include "config/toml_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "config/toml_scalars.h"
#include "config/toml_scanner.h"
#include "config/toml_strings.h"
#include "config/toml_text.h"

// The language: comments, blank lines, indentation anywhere; bare keys
// (A-Z a-z 0-9 _ -), basic-quoted and literal-quoted keys; [tables] and
// [[arrays of tables]] with dotted headers; inline tables; arrays over
// several lines with an optional trailing comma; basic, literal and
// multi-line strings; integers, floats, booleans, offset date-times.
// Deliberately not accepted: dotted keys in key/value pairs, empty keys,
// mixed-type arrays, local dates and times, hexadecimal/octal/binary
// integers, inf and nan, and control characters other than tab in strings.

namespace kavo::config {
namespace {

// Bounds the nesting of arrays and inline tables, and the keys of a table
// header, so that building and freeing a tree never exhausts the stack.
constexpr int kMaxDepth = 100;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first n keys joined by ".".
std::string joinPath(const std::vector<std::string>& keys, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < keys.size(); ++i) {
    if (i) out += '.';
    out += keys[i];
  }
  return out;
}

class Parser : private TomlScanner {
 public:
  explicit Parser(std::string_view in) : TomlScanner(in, 0) {}

  platform::Error parse(TomlTable& root) {
    current_ = &root;
    if (rest().starts_with("\xEF\xBB\xBF")) pos_ = 3;  // a UTF-8 byte-order mark
    if (!document(root)) {
      size_t line = 1;
      for (size_t i = 0; i < errPos_ && i < in_.size(); ++i) line += in_[i] == '\n';
      return platform::Error::InvalidArgument("Near line " + std::to_string(line) +
                                              " (last key parsed '" + context() + "'): " + reason_);
    }
    return platform::Error();
  }

 private:
  void skipWs() {
    while (!eof() && (in_[pos_] == ' ' || in_[pos_] == '\t')) ++pos_;
  }
  // Comments hold anything up to the end of the line; the CR of a CRLF
  // ends up in the comment, which is harmless.
  void skipComment() {
    while (!eof() && in_[pos_] != '\n') ++pos_;
  }
  // Blanks, newlines and comments, as allowed between array elements.
  bool skipSpace() {
    for (;;) {
      skipWs();
      if (eof()) return true;
      if (atNewline()) {
        skipNewline();
      } else if (peek() == '#') {
        skipComment();
      } else if (peek() == '\r') {
        return fail("carriage returns must be followed by a newline");
      } else {
        return true;
      }
    }
  }

  // After a top-level item: blanks, an optional comment, then a newline or
  // the end of the text.
  bool endOfLine() {
    skipWs();
    if (!eof() && peek() == '#') skipComment();
    if (eof()) return true;
    if (atNewline()) {
      skipNewline();
      return true;
    }
    return failAt("expected a top-level item to end with a newline, comment, or EOF, but got ",
                  " instead");
  }

  bool document(TomlTable& root) {
    for (;;) {
      skipWs();
      if (eof()) return true;
      char c = peek();
      if (c == '#') {
        skipComment();
        if (!endOfLine()) return false;
      } else if (atNewline()) {
        skipNewline();
      } else if (c == '\r') {
        return fail("carriage returns must be followed by a newline");
      } else if (c == '[') {
        if (!header(root) || !endOfLine()) return false;
      } else {
        keys_.clear();
        if (!keyValue(*current_, 0) || !endOfLine()) return false;
      }
    }
  }

  // One key. `followers` are the characters that may end a bare key.
  bool key(std::string* out, std::string_view followers) {
    if (eof()) return fail("unexpected EOF");
    char c = peek();
    if (c == '"' || c == '\'') {
      if (rest().starts_with(c == '"' ? "\"\"\"" : "'''")) {
        return fail("multi-line strings cannot be used as keys");
      }
      if (!string(out)) return false;
      if (out->empty()) return fail("empty keys are not allowed");
      return true;
    }
    if (!IsBareKeyChar(c)) return failAt("expected a key but got ", " instead");
    size_t start = pos_;
    while (!eof() && IsBareKeyChar(in_[pos_])) ++pos_;
    *out = std::string(in_.substr(start, pos_ - start));
    if (!eof() && followers.find(peek()) == std::string_view::npos) {
      return failAt("bare keys cannot contain ");
    }
    return true;
  }

  // key = value, added to table; the key joins keys_ for error texts.
  bool keyValue(TomlTable& table, int depth) {
    std::string k;
    if (!key(&k, " \t=")) return false;
    keys_.push_back(k);
    if (table.find(k)) return fail("Key '" + context() + "' has already been defined.");
    skipWs();
    if (peek() != '=') return failAt("expected key separator '=', but got ", " instead");
    ++pos_;
    skipWs();
    TomlValue v;
    if (!value(&v, depth)) return false;
    table.insert(std::move(k), std::move(v));
    return true;
  }

  bool header(TomlTable& root) {
    bool isArray = peek(1) == '[';
    pos_ += isArray ? 2 : 1;
    // The header's keys become the current table's path as they are read.
    std::vector<std::string>& parts = tableKeys_;
    parts.clear();
    keys_.clear();
    for (;;) {
      skipWs();
      std::string k;
      if (!key(&k, " \t.]")) return false;
      parts.push_back(std::move(k));
      // The tree is freed recursively: bound its depth.
      if (parts.size() > kMaxDepth) return fail("table headers are nested too deeply");
      skipWs();
      if (eof()) return fail("unexpected EOF");
      if (peek() == '.') {
        ++pos_;
        continue;
      }
      if (peek() == ']') break;
      return failAt("expected '.' or ']' in a table header, but got ", " instead");
    }
    ++pos_;
    if (isArray) {
      if (peek() != ']') {
        return failAt("expected ']]' to end an array of tables header, but got ", " instead");
      }
      ++pos_;
    }

    TomlTable* t = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      TomlValue* v = t->find(parts[i]);
      if (!v) {
        TomlTable implicitTable;
        implicitTable.implicit = true;
        v = &t->insert(parts[i], TomlValue::Table(std::move(implicitTable)));
      }
      if (v->type() == TomlType::Table && !v->asTable().closed) {
        t = &v->asTable();
      } else if (v->isTableArray()) {
        t = &v->asArray().back().asTable();
      } else {
        return fail("Key '" + joinPath(parts, i + 1) + "' has already been defined.");
      }
    }
    const std::string& last = parts.back();
    TomlValue* v = t->find(last);
    if (!isArray) {
      if (!v) {
        v = &t->insert(last, TomlValue::Table(TomlTable()));
      } else if (v->type() == TomlType::Table && v->asTable().implicit && !v->asTable().closed) {
        v->asTable().implicit = false;
      } else {
        return fail("Key '" + context() + "' has already been defined.");
      }
      current_ = &v->asTable();
    } else {
      if (!v) {
        v = &t->insert(last, TomlValue::TableArray());
      } else if (!v->isTableArray()) {
        return fail("Key '" + context() + "' has already been defined.");
      }
      v->asArray().push_back(TomlValue::Table(TomlTable()));
      current_ = &v->asArray().back().asTable();
    }
    return true;
  }

  bool value(TomlValue* out, int depth) {
    if (eof()) return fail("unexpected EOF");
    char c = peek();
    std::string s;
    switch (c) {
      case '"':
      case '\'':
        if (!string(&s)) return false;
        *out = TomlValue::String(std::move(s));
        return true;
      case '[':
        return array(out, depth + 1);
      case '{':
        return inlineTable(out, depth + 1);
      default:
        break;
    }
    if (rest().starts_with("true")) {
      pos_ += 4;
      *out = TomlValue::Boolean(true);
      return true;
    }
    if (rest().starts_with("false")) {
      pos_ += 5;
      *out = TomlValue::Boolean(false);
      return true;
    }
    if (isDigit(c) || c == '+' || c == '-') return number(out);
    return failAt("expected a value but got ", " instead");
  }

  bool number(TomlValue* out) {
    std::string_view r = rest();
    if (r.size() >= 5 && isDigit(r[0]) && isDigit(r[1]) && isDigit(r[2]) && isDigit(r[3]) &&
        r[4] == '-') {
      TomlDateTime dt;
      size_t used = 0;
      std::string why = ParseTomlDateTime(r, &used, &dt);
      if (!why.empty()) return fail(std::move(why));
      pos_ += used;
      *out = TomlValue::DateTime(dt);
      return true;
    }
    if (r.size() >= 3 && isDigit(r[0]) && isDigit(r[1]) && r[2] == ':') {
      return fail("times without a date and zone offset are not supported");
    }
    size_t n = 0;
    while (n < r.size() && (IsBareKeyChar(r[n]) || r[n] == '.' || r[n] == '+')) ++n;
    std::string why = ParseTomlNumber(r.substr(0, n), out);
    if (!why.empty()) return fail(std::move(why));
    pos_ += n;
    return true;
  }

  bool array(TomlValue* out, int depth) {
    if (depth > kMaxDepth) return fail("arrays and inline tables are nested too deeply");
    ++pos_;
    std::vector<TomlValue> elements;
    for (;;) {
      if (!skipSpace()) return false;
      if (eof()) return fail("unexpected EOF");
      if (peek() == ']') break;
      TomlValue v;
      if (!value(&v, depth)) return false;
      if (!elements.empty() && elements.front().type() != v.type()) {
        return fail(std::string("arrays must hold values of one type, but this one holds ") +
                    TomlTypeName(elements.front().type()) + " and " + TomlTypeName(v.type()));
      }
      elements.push_back(std::move(v));
      if (!skipSpace()) return false;
      if (eof()) return fail("unexpected EOF");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') break;
      return failAt("expected a comma or array terminator ']', but got ", " instead");
    }
    ++pos_;
    *out = TomlValue::Array(std::move(elements));
    return true;
  }

  bool inlineTable(TomlValue* out, int depth) {
    if (depth > kMaxDepth) return fail("arrays and inline tables are nested too deeply");
    ++pos_;
    size_t base = keys_.size();
    TomlTable table;
    table.closed = true;
    skipWs();
    if (peek() == '}') {
      ++pos_;
    } else {
      for (;;) {
        skipWs();
        if (atNewline()) return fail("newlines are not allowed in inline tables");
        keys_.resize(base);
        if (!keyValue(table, depth)) return false;
        skipWs();
        if (eof()) return fail("unexpected EOF");
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          break;
        }
        if (atNewline()) return fail("newlines are not allowed in inline tables");
        return failAt("expected a comma or an inline table terminator '}', but got ", " instead");
      }
    }
    keys_.resize(base);
    *out = TomlValue::Table(std::move(table));
    return true;
  }

  bool string(std::string* out) {
    std::string why = ReadTomlString(in_, &pos_, out);
    return why.empty() || fail(std::move(why));
  }

  // The last key parsed, as error texts show it: the current table's path
  // (or the header's keys read so far), then the key being read and the
  // keys of the inline tables it is in. Joined only for an error, so that
  // long paths cost nothing while all is well.
  std::vector<std::string> tableKeys_;
  std::vector<std::string> keys_;
  std::string context() const {
    std::string out = joinPath(tableKeys_, tableKeys_.size());
    for (const std::string& k : keys_) {
      if (!out.empty()) out += '.';
      out += k;
    }
    return out;
  }
  TomlTable* current_ = nullptr;
};

}  // namespace

platform::Result<TomlTable> ParseToml(std::string_view text) {
  TomlTable root;
  platform::Error err = Parser(text).parse(root);
  if (err) return {TomlTable(), std::move(err)};
  return {std::move(root), platform::Error()};
}

}  // namespace kavo::config
