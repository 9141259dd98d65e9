/*
 * Tests the TOML parser through its public entry point, by looking at the tree it returns or at
 * its error text. Exact messages are pinned in one table, while the tests of refused syntax mostly
 * check only that an error of the usual shape comes back. The rest probes the edges: integer
 * limits, element types of arrays, nesting depth and text cut off at each possible place.
 */
#include "config/toml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kavo::config {
namespace {

// EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
// returns a value. After a failure the caller therefore goes on with the empty table.
TomlTable parseOk(std::string_view text) {
  auto r = ParseToml(text);
  EXPECT_TRUE(r.ok()) << r.err.message();
  return std::move(r.value);
}

std::string parseError(std::string_view text) {
  auto r = ParseToml(text);
  EXPECT_FALSE(r.ok()) << "accepted: " << text;
  return r.err.message();
}

TEST(TomlReaderTest, ErrorTextsNameLineLastKeyAndReason) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"[general]\ndbdir = \"a\"\ndbdir = \"b\"\n",
       "Near line 3 (last key parsed 'general.dbdir'): Key 'general.dbdir' has already been "
       "defined."},
      {"a$ = 1", "Near line 1 (last key parsed ''): bare keys cannot contain '$'"},
      {"[t]\nx.y = 1", "Near line 2 (last key parsed 't'): bare keys cannot contain '.'"},
      {"\n\nkey \"x\"",
       "Near line 3 (last key parsed 'key'): expected key separator '=', but got "
       "'\"' instead"},
      {"s = \"abc\ndef\"", "Near line 1 (last key parsed 's'): strings cannot contain newlines"},
      {"a = [1,\n2,\n", "Near line 3 (last key parsed 'a'): unexpected EOF"},
      {"a = 1 b",
       "Near line 1 (last key parsed 'a'): expected a top-level item to end with a "
       "newline, comment, or EOF, but got 'b' instead"},
      {"a = 1\t\x01",
       "Near line 1 (last key parsed 'a'): expected a top-level item to end with a "
       "newline, comment, or EOF, but got '\\x01' instead"},
      {"[a]\n[b.c]\nx = 'it''s'",
       "Near line 3 (last key parsed 'b.c.x'): expected a top-level "
       "item to end with a newline, comment, or EOF, but got '\\'' "
       "instead"},
      {"[a]\n[a]", "Near line 2 (last key parsed 'a'): Key 'a' has already been defined."},
      {"a = 1\n[a.b]", "Near line 2 (last key parsed 'a.b'): Key 'a' has already been defined."},
      {"a = [1, 'x']",
       "Near line 1 (last key parsed 'a'): arrays must hold values of one type, "
       "but this one holds integer and string"},
      {"a = \"\\q\"",
       "Near line 1 (last key parsed 'a'): invalid escape character 'q'; only the "
       "following escape characters are allowed: \\b, \\t, \\n, \\f, \\r, \\\", "
       "\\\\, \\uXXXX, and \\UXXXXXXXX"},
      {"x = 9223372036854775808",
       "Near line 1 (last key parsed 'x'): integer \"9223372036854775808\" is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseError(c.input), c.message);
  }
}

TEST(TomlReaderTest, AcceptsWhatTheCorpusLeavesOut) {
  TomlTable t = parseOk(
      "\t[ a . \"b\" ]\n"
      "\tdates = [1979-05-27T07:32:00Z, 1979-05-27T00:32:00.999999-07:00]\n"
      "  inl = { when = 2000-01-01T00:00:00-00:00 }\n"
      "floats = [+0.0, -0.0, 1.5]\n"
      "lit = 'C:\\x'\n"
      "'literal key' = 1\n"
      "ml = \"\"\"a\\   \n   b\"\"\"\n"
      "q = \"\"\"say \"hi\"\"\"\"\n"
      "e = 1e06\n"
      "lower = 1979-05-27t07:32:00z\n"
      "del = \"\x7f\"\n"
      "# comment with \x01 and \xff\n");
  // Blanks around the dot and the quotes are not part of the path, so the header means a.b and all
  // the keys that follow it land in b.
  const TomlValue* ab = t.find("a")->asTable().find("b");
  ASSERT_NE(ab, nullptr);
  const TomlTable& s = ab->asTable();
  const auto& dates = s.find("dates")->asArray();
  ASSERT_EQ(dates.size(), 2u);
  // The offset is kept in signed minutes, -07:00 giving -420, and the six fraction digits are
  // scaled to nanoseconds.
  EXPECT_EQ(dates[1].asDateTime().offsetMinutes, -7 * 60);
  EXPECT_EQ(dates[1].asDateTime().nanosecond, 999999000);
  EXPECT_EQ(s.find("inl")->asTable().find("when")->asDateTime().offsetMinutes, 0);
  const auto& floats = s.find("floats")->asArray();
  // The sign bit is tested because 0.0 == -0.0 holds, so a plain comparison would miss a lost
  // sign.
  EXPECT_FALSE(std::signbit(floats[0].asFloat()));
  EXPECT_TRUE(std::signbit(floats[1].asFloat()));
  EXPECT_EQ(s.find("lit")->asString(), "C:\\x");
  EXPECT_EQ(s.find("literal key")->asInteger(), 1);
  // A backslash at the end of a line swallows the blanks after it, the newline and the next line's
  // indentation, which joins a and b.
  EXPECT_EQ(s.find("ml")->asString(), "ab");
  // The text ends in four quotes: the first belongs to the string and the last three close it.
  EXPECT_EQ(s.find("q")->asString(), "say \"hi\"");
  EXPECT_EQ(s.find("e")->asFloat(), 1e6);
  EXPECT_EQ(s.find("lower")->asDateTime().hour, 7);
  EXPECT_EQ(s.find("del")->asString(), "\x7f");

  // A UTF-8 byte-order mark at the very start is skipped.
  EXPECT_EQ(parseOk("\xef\xbb\xbf"
                    "a = 1")
                .find("a")
                ->asInteger(),
            1);
}

TEST(TomlReaderTest, RejectsWhatThisLanguageLeavesOut) {
  const char* cases[] = {
      "\"\" = 1",                  // empty key: the writer cannot write it either
      "[general]\n\"\" = 'x'",     //
      "a = 1979-05-27T07:32:00",   // local date-time
      "a = 1979-05-27",            // local date
      "a = 07:32:00",              // local time
      "a = 1979-05-27 07:32:00Z",  // blank in place of T
      "a = 0x10",                  // hexadecimal
      "a = inf",                   //
      "a = nan",                   //
      "a = 'x\x01'",               // control character in a literal string
      "a = \"\"\"x\"\"\"\"\"\"",   // six quotes at the end
      "a = 1e400",                 // beyond a double
      "a = [[1], [2, 'x']]",       // an inner array that is mixed
      "t = {}\n[t.sub]",           // inline tables are closed
      "a = [{x = 1}]\n[[a]]",      // a static array takes no [[a]]
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // rfind with position 0 can match only at the start, so this is a prefix test; the reason
    // itself is not pinned.
    EXPECT_EQ(parseError(c).rfind("Near line ", 0), 0u);
  }
}

// Elements are compared by their outer type alone. [1, 2] and ['x'] are both arrays, so they may
// stand side by side although their contents differ, and the two inline tables need not share
// keys.
TEST(TomlReaderTest, ArraysOfArraysAndTablesAreOneTypeEach) {
  TomlTable t = parseOk("a = [[1, 2], ['x']]\nb = [{x = 1}, {y = 'z'}]\n[[c]]\n[[c]]\nk = 1\n");
  EXPECT_EQ(t.find("a")->asArray().size(), 2u);
  EXPECT_EQ(t.find("b")->asArray().size(), 2u);
  const TomlValue* c = t.find("c");
  ASSERT_TRUE(c->isTableArray());
  ASSERT_EQ(c->asArray().size(), 2u);
  // Each [[c]] appends an empty table and makes it the current one, so k belongs to the second
  // element.
  EXPECT_EQ(c->asArray()[1].asTable().find("k")->asInteger(), 1);
}

// The minimum has a magnitude one larger than the maximum, so it parses only if the sign is taken
// into account in the range check. One step below it must fail.
TEST(TomlReaderTest, IntegerLimitsAndUnderscores) {
  TomlTable t = parseOk("max = 9_223_372_036_854_775_807\nmin = -9223372036854775808\nz = -0\n");
  EXPECT_EQ(t.find("max")->asInteger(), INT64_MAX);
  EXPECT_EQ(t.find("min")->asInteger(), INT64_MIN);
  EXPECT_EQ(t.find("z")->asInteger(), 0);
  EXPECT_NE(parseError("x = -9223372036854775809").find("out of range"), std::string::npos);
}

// Arrays and inline tables stop at level 101 and headers at their 101st key, while still being
// read, so the missing closing brackets are never reached. Without the bound, recursion would
// follow the input 100000 levels down.
TEST(TomlReaderTest, DeepNestingIsAnErrorNotACrash) {
  std::string deepArray = "a = " + std::string(100000, '[');
  EXPECT_NE(parseError(deepArray).find("nested too deeply"), std::string::npos);
  std::string deepTable = "a = ";
  for (int i = 0; i < 100000; ++i) deepTable += "{b = ";
  EXPECT_NE(parseError(deepTable).find("nested too deeply"), std::string::npos);
  std::string deepHeader = "[a";
  for (int i = 0; i < 100000; ++i) deepHeader += ".a";
  EXPECT_NE(parseError(deepHeader + "]").find("nested too deeply"), std::string::npos);
  // while moderate nesting is fine
  std::string ok = "a = " + std::string(50, '[') + std::string(50, ']');
  parseOk(ok);
}

TEST(TomlReaderTest, TruncatedInputsFailCleanly) {
  // Every prefix of a rich document either parses or fails with the shape;
  // under the sanitizers this also shows no read beyond the input.
  const std::string doc =
      "# c\n[a]\nb = \"x\\u00e9\\U0001F600\"\nc = '''\nml'''\nd = [1, 2,]\n"
      "e = {f = 1979-05-27T07:32:00.5+01:00}\n[[g]]\nh = 1.5e-3\n";
  // Runs from the empty text up to and including the whole document.
  for (size_t n = 0; n <= doc.size(); ++n) {
    // A copy has storage of its own; a view into doc would hide a read past the end, since valid
    // bytes follow there.
    std::string prefix = doc.substr(0, n);
    auto r = ParseToml(prefix);
    // Both outcomes are allowed, as some cuts leave a valid document: "# c\n" parses, while "#
    // c\n[a" does not.
    if (!r.ok()) {
      EXPECT_EQ(r.err.message().rfind("Near line ", 0), 0u) << r.err.message();
    }
  }
}

}  // namespace
}  // namespace kavo::config
