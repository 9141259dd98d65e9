// Runs the reader over the conformance corpus in testdata/toml-cases (see
// its README): every valid case must parse to the tree its JSON describes,
// every invalid case must fail with a syntax error.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/toml_reader.h"
#include "config/toml_text.h"
#include "config/toml_value.h"

namespace kavo::config {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(KAVO_SOURCE_DIR) / "config/testdata/toml-cases";

// Binary mode hands the reader the exact bytes, so line endings and malformed text in a case are
// not altered on the way.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Just enough JSON for the expected trees: objects, arrays and strings.
struct Json {
  // kind tells which of the three fields below is filled. Members stay in file order, and a
  // repeated key is not noticed.
  enum Kind { Object, Array, String } kind = String;
  std::string str;
  std::vector<std::pair<std::string, Json>> members;
  std::vector<Json> elements;
};

// A recursive descent reader with one shared position: each method moves pos_ past what it accepts
// and returns false on bad input, when *out may be partly filled. Numbers, true, false and null
// are not accepted. in_ is only a view, so the text must live as long as the reader is used.
class JsonReader {
 public:
  explicit JsonReader(std::string_view in) : in_(in) {}
  bool read(Json* out) {
    if (!value(out)) return false;
    // Only white space may follow the value; anything else makes the read fail.
    ws();
    return pos_ == in_.size();
  }

 private:
  void ws() {
    while (pos_ < in_.size() && std::isspace(static_cast<unsigned char>(in_[pos_]))) ++pos_;
  }
  // White space before c is skipped even when c does not follow, so callers need not skip it
  // themselves between tokens.
  bool eat(char c) {
    ws();
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool hex4(uint32_t* v) {
    if (pos_ + 4 > in_.size()) return false;
    unsigned x = 0;
    auto r = std::from_chars(in_.data() + pos_, in_.data() + pos_ + 4, x, 16);
    // from_chars stops at the first character that is no hex digit, so the end pointer shows
    // whether all four were digits: "00G1" stops after two and is refused.
    if (r.ptr != in_.data() + pos_ + 4) return false;
    pos_ += 4;
    *v = x;
    return true;
  }
  bool string(std::string* out) {
    if (!eat('"')) return false;
    while (pos_ < in_.size() && in_[pos_] != '"') {
      char c = in_[pos_++];
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= in_.size()) return false;
      char e = in_[pos_++];
      switch (e) {
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp;
          if (!hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (in_.substr(pos_, 2) != "\\u") return false;
            pos_ += 2;
            if (!hex4(&lo)) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(*out, cp);
          break;
        }
        default:
          // Covers the escapes that stand for themselves: the quote, the backslash and the slash.
          out->push_back(e);
      }
    }
    // The loop ends at the closing quote or at the end of the text; in the second case this fails.
    return eat('"');
  }
  bool value(Json* out) {
    ws();
    if (pos_ >= in_.size()) return false;
    if (in_[pos_] == '{') {
      ++pos_;
      out->kind = Json::Object;
      if (eat('}')) return true;
      // After a comma the loop demands another member, so a trailing comma is an error.
      do {
        std::string k;
        Json v;
        if (!string(&k) || !eat(':') || !value(&v)) return false;
        out->members.emplace_back(std::move(k), std::move(v));
      } while (eat(','));
      return eat('}');
    }
    if (in_[pos_] == '[') {
      ++pos_;
      out->kind = Json::Array;
      if (eat(']')) return true;
      do {
        Json v;
        if (!value(&v)) return false;
        out->elements.push_back(std::move(v));
      } while (eat(','));
      return eat(']');
    }
    out->kind = Json::String;
    return string(&out->str);
  }

  std::string_view in_;
  size_t pos_ = 0;
};

const Json* member(const Json& obj, std::string_view key) {
  for (const auto& [k, v] : obj.members) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Expected leaves are objects with exactly a "type" and a "value", both strings. A TOML table that
// happens to have these two keys is not mistaken for one, because its members are described by
// objects or arrays, not bare strings.
bool isScalar(const Json& j) {
  if (j.kind != Json::Object || j.members.size() != 2) return false;
  const Json* t = member(j, "type");
  const Json* v = member(j, "value");
  return t && v && t->kind == Json::String && v->kind == Json::String;
}

// The expected date-time, read independently of the reader under test:
// YYYY-MM-DDThh:mm:ss[.fff...](Z|+hh:mm|-hh:mm).
bool parseExpectedDateTime(const std::string& s, TomlDateTime* dt) {
  // %n stores how many characters were consumed and does not count towards the result, hence 6 and
  // not 7. For "2020-01-02T03:04:05.5Z" n is 19, the index of the point.
  int n = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &dt->year, &dt->month, &dt->day,
                  &dt->hour, &dt->minute, &dt->second, &n) != 6) {
    return false;
  }
  size_t i = static_cast<size_t>(n);
  dt->nanosecond = 0;
  if (i < s.size() && s[i] == '.') {
    // The fraction is brought to nine digits: ".5" becomes 5 and then 500000000. Digits after the
    // ninth are passed over, so the offset is still found behind them.
    int digits = 0;
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      if (digits++ < 9) dt->nanosecond = dt->nanosecond * 10 + (s[i] - '0');
    }
    for (; digits < 9; ++digits) dt->nanosecond *= 10;
  }
  if (s.substr(i) == "Z") {
    dt->offsetMinutes = 0;
    return true;
  }
  int oh, om;
  if (i >= s.size() || std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return false;
  // The sign applies to hours and minutes together: "-07:30" gives -450.
  dt->offsetMinutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
  return true;
}

// Compares a parsed value with its JSON; records failures with the path.
void expectSame(const TomlValue& got, const Json& want, const std::string& path) {
  SCOPED_TRACE("at " + path);
  if (want.kind == Json::Array) {
    ASSERT_EQ(got.type(), TomlType::Array);
    ASSERT_EQ(got.asArray().size(), want.elements.size());
    for (size_t i = 0; i < want.elements.size(); ++i) {
      // A fatal failure inside leaves only that inner call, so the remaining elements are still
      // compared.
      expectSame(got.asArray()[i], want.elements[i], path + "[" + std::to_string(i) + "]");
    }
    return;
  }
  ASSERT_EQ(want.kind, Json::Object) << "bare JSON string in expected tree";
  if (!isScalar(want)) {
    ASSERT_EQ(got.type(), TomlType::Table);
    const TomlTable& t = got.asTable();
    std::set<std::string> wantKeys, gotKeys;
    for (const auto& [k, v] : want.members) wantKeys.insert(k);
    for (const auto& e : t.entries()) gotKeys.insert(e.key);
    // Comparing the key sets first finds missing and extra keys alike, and it makes the
    // dereference of find() below valid. Sets are used because the order of keys does not matter.
    ASSERT_EQ(gotKeys, wantKeys);
    for (const auto& [k, v] : want.members) expectSame(*t.find(k), v, path + "." + k);
    return;
  }
  const std::string& type = member(want, "type")->str;
  const std::string& text = member(want, "value")->str;
  if (type == "string") {
    ASSERT_EQ(got.type(), TomlType::String);
    EXPECT_EQ(got.asString(), text);
  } else if (type == "integer") {
    ASSERT_EQ(got.type(), TomlType::Integer);
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    EXPECT_EQ(got.asInteger(), v);
  } else if (type == "float") {
    ASSERT_EQ(got.type(), TomlType::Float);
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    // Compared exactly, without a tolerance: both sides must arrive at the same double.
    EXPECT_EQ(got.asFloat(), v);
  } else if (type == "bool") {
    ASSERT_EQ(got.type(), TomlType::Boolean);
    EXPECT_EQ(got.asBoolean(), text == "true");
  } else if (type == "datetime") {
    ASSERT_EQ(got.type(), TomlType::DateTime);
    TomlDateTime w;
    ASSERT_TRUE(parseExpectedDateTime(text, &w)) << text;
    const TomlDateTime& g = got.asDateTime();
    EXPECT_EQ(std::tie(g.year, g.month, g.day, g.hour, g.minute, g.second, g.offsetMinutes),
              std::tie(w.year, w.month, w.day, w.hour, w.minute, w.second, w.offsetMinutes));
    EXPECT_EQ(g.nanosecond, w.nanosecond);
  } else {
    FAIL() << "unexpected type in expected tree: " << type;
  }
}

// Gives paths relative to the corpus, such as "valid/a.toml". A folder that cannot be opened gives
// an empty list instead of an exception. Directory order is unspecified, so the list is sorted to
// keep the test order stable.
std::vector<std::string> casesUnder(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(kCorpus / folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".toml") {
      out.push_back(fs::relative(it->path(), kCorpus).generic_string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Test names may hold only letters, digits and underscores, so "valid/a-b.toml" becomes
// "valid_a_b". Names must also be unique: two cases whose paths differ only in punctuation would
// clash.
std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 5);  // drop ".toml"
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class ValidCase : public testing::TestWithParam<std::string> {};
class InvalidCase : public testing::TestWithParam<std::string> {};

TEST_P(ValidCase, ParsesToItsJson) {
  fs::path toml = kCorpus / GetParam();
  fs::path json = toml;
  json.replace_extension(".json");
  auto doc = ParseToml(readBytes(toml));
  ASSERT_TRUE(doc.ok()) << doc.err.message();
  Json want;
  // The text returned by readBytes lives until the end of this full expression, which is long
  // enough for the reader's view of it.
  ASSERT_TRUE(JsonReader(readBytes(json)).read(&want)) << "cannot read " << json;
  expectSame(TomlValue::Table(std::move(doc.value)), want, "<root>");
}

TEST_P(InvalidCase, IsRejectedWithASyntaxError) {
  auto doc = ParseToml(readBytes(kCorpus / GetParam()));
  ASSERT_FALSE(doc.ok());
  // Checks the form of the message and not its wording: a line number, the last key, which may be
  // empty, and some reason.
  static const std::regex kShape(R"(^Near line [0-9]+ \(last key parsed '.*'\): .+$)");
  EXPECT_TRUE(std::regex_match(doc.err.message(), kShape)) << doc.err.message();
}

INSTANTIATE_TEST_SUITE_P(Corpus, ValidCase, testing::ValuesIn(casesUnder("valid")), caseName);
INSTANTIATE_TEST_SUITE_P(Corpus, InvalidCase, testing::ValuesIn(casesUnder("invalid")), caseName);

TEST(CorpusTest, HoldsEveryCase) {
  // Guards against a wrong path silently running no cases at all.
  EXPECT_EQ(casesUnder("valid").size(), 130u);
  // Both counts are exact, so adding a case to the corpus or removing one means changing the
  // number here.
  EXPECT_EQ(casesUnder("invalid").size(), 188u);
}

TEST(CorpusTest, DuplicateSettingNamesLineKeyAndReason) {
  auto doc = ParseToml(readBytes(kCorpus / "invalid/local/local-duplicate-setting.toml"));
  EXPECT_EQ(doc.err.message(),
            "Near line 3 (last key parsed 'general.dbdir'): Key 'general.dbdir' has already been "
            "defined.");
}

}  // namespace
}  // namespace kavo::config
