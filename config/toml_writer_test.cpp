/*
 * Pins down the exact text EncodeGeneralConfig produces, the errors it gives, and that
 * DecodeGeneralConfig restores what was written. The layout tests build a small GeneralConfig,
 * often through withValues, and compare whole outputs through encode, so a changed blank or line
 * break fails them. The refusal tests call the encoder directly, because encode expects success.
 */
#include "config/toml_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "config/toml_decoder.h"

namespace kavo::config {
namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
// caller's comparison therefore still runs, on whatever value came back.
std::string encode(const GeneralConfig& gc) {
  auto r = EncodeGeneralConfig(gc);
  EXPECT_TRUE(r.ok()) << r.err.message();
  return r.value;
}

GeneralConfig withValues(std::map<std::string, std::string> values) {
  GeneralConfig gc;
  gc.Values = std::move(values);
  return gc;
}

TEST(TomlWriterTest, EmptyConfigIsFourLines) {
  GeneralConfig gc;
  gc.Name = "kavo";        // never written
  gc.Path = "/somewhere";  // never written
  EXPECT_EQ(encode(gc), "additional_config = []\nraw_files = []\n\n[general]\n");
}

// The std::map parameter of withValues sorts the keys, so the shuffled list here does not reach
// the encoder in that order.
TEST(TomlWriterTest, DefaultsInByteOrderIndentedByTwo) {
  GeneralConfig gc = withValues({{"roundto", "1m0s"},
                                 {"dbname", "kavo.db"},
                                 {"dbdir", "/home/user/.config/kavo/"},
                                 {"dbarchname", "kavoarch.db"}});
  EXPECT_EQ(encode(gc),
            "additional_config = []\n"
            "raw_files = []\n"
            "\n"
            "[general]\n"
            "  dbarchname = \"kavoarch.db\"\n"
            "  dbdir = \"/home/user/.config/kavo/\"\n"
            "  dbname = \"kavo.db\"\n"
            "  roundto = \"1m0s\"\n");
}

// std::string compares bytes as unsigned: Z is 0x5A, a is 0x61, and the accented key starts with
// 0xC3, so it comes last. It is also quoted, not being a bare key.
TEST(TomlWriterTest, UpperCaseSortsBeforeLowerAndNonAsciiLast) {
  GeneralConfig gc = withValues({{"alpha", "1"}, {"Zeta", "2"}, {"\xc3\xa9t\xc3\xa9", "3"}});
  EXPECT_EQ(encode(gc),
            "additional_config = []\nraw_files = []\n\n[general]\n"
            "  Zeta = \"2\"\n  alpha = \"1\"\n  \"\xc3\xa9t\xc3\xa9\" = \"3\"\n");
}

TEST(TomlWriterTest, ListsAsArraysOfStrings) {
  GeneralConfig gc;
  gc.ConfigFiles = {"a", "b"};
  gc.RawFiles = {"", "x y"};
  EXPECT_EQ(encode(gc),
            "additional_config = [\"a\", \"b\"]\nraw_files = [\"\", \"x y\"]\n\n[general]\n");
}

TEST(TomlWriterTest, EscapesStringsAndQuotesKeysThatAreNotBare) {
  struct Case {
    std::string key, value, line;
  };
  // The control and NUL values carry explicit lengths, since a plain literal would end at its
  // first NUL. DEL must be escaped although it lies above U+0020, and a key of digits alone stays
  // bare.
  const Case cases[] = {
      {"path", "C:\\x\"y", "  path = \"C:\\\\x\\\"y\""},
      {"tab", "a\tb", "  tab = \"a\\tb\""},
      {"nl", "a\nb\r", "  nl = \"a\\nb\\r\""},
      {"ctl", std::string("\x01\x1f\x7f", 3), "  ctl = \"\\u0001\\u001F\\u007F\""},
      {"nul", std::string("\0", 1), "  nul = \"\\u0000\""},
      {"utf8", "\xe2\x82\xac", "  utf8 = \"\xe2\x82\xac\""},
      {"a b", "v", "  \"a b\" = \"v\""},
      {"a\\b", "v", "  \"a\\\\b\" = \"v\""},
      {"a.b", "v", "  \"a.b\" = \"v\""},
      {"-_09azAZ", "v", "  -_09azAZ = \"v\""},
      {"1234", "v", "  1234 = \"v\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(encode(withValues({{c.key, c.value}})),
              "additional_config = []\nraw_files = []\n\n[general]\n" + c.line + "\n");
  }
}

TEST(TomlWriterTest, RefusesEmptyKeysAndBrokenUtf8) {
  // A valid key beside the empty one shows that the whole result is refused, with no partial text
  // returned.
  auto empty = EncodeGeneralConfig(withValues({{"a", "1"}, {"", "x"}}));
  EXPECT_EQ(empty.err.message(),
            "toml: Key 'general.' is not a valid table name. Key names cannot be empty.");
  EXPECT_EQ(empty.value, "");

  GeneralConfig badList;
  // The bad element comes second, so a check of the first element alone would not pass. The loop
  // below covers a truncated sequence in a value, an encoded surrogate in a key, and this
  // impossible lead byte in a list.
  badList.RawFiles = {"ok", "\xff"};
  for (const GeneralConfig& gc :
       {withValues({{"k", "\xc3"}}), withValues({{"\xed\xa0\x80", "v"}}), badList}) {
    auto r = EncodeGeneralConfig(gc);
    ASSERT_FALSE(r.ok());
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(r.err.message().rfind("toml: ", 0), 0u) << r.err.message();
  }
}

// Whatever is written must read back unchanged: every ASCII character, and
// text beyond ASCII, in keys, values and list elements.
TEST(TomlWriterTest, EverythingWrittenReadsBack) {
  // Texts that would be misread if written raw: delimiters, a comment, a header, something that
  // already looks like an escape, and a final backslash that would swallow the closing quote.
  std::vector<std::string> texts = {"",
                                    "C:\\x\"y",
                                    "\"\"\"",
                                    "'''",
                                    "a\r\nb",
                                    "#not a comment",
                                    "[general]",
                                    "x = 1",
                                    "\xf0\x9f\x98\x80 \xc3\xa9",
                                    "\xef\xbb\xbf",
                                    "\\u0041",
                                    "trailing\\"};
  // Covers each ASCII character, NUL included. The added z keeps these texts from colliding with
  // the k0, k1, ... keys below.
  for (int c = 0; c < 0x80; ++c) texts.push_back(std::string(1, static_cast<char>(c)) + "z");
  GeneralConfig gc;
  for (size_t i = 0; i < texts.size(); ++i) {
    gc.Values["k" + std::to_string(i)] = texts[i];
    // The empty text is tried as a value and list element only, since an empty key makes the
    // encoder fail.
    if (!texts[i].empty()) gc.Values[texts[i]] = std::to_string(i);
  }
  gc.ConfigFiles = texts;
  // Reversed so that the two lists differ and mixing them up would be noticed.
  gc.RawFiles = {texts.rbegin(), texts.rend()};

  auto text = EncodeGeneralConfig(gc);
  ASSERT_TRUE(text.ok()) << text.err.message();
  GeneralConfig back;
  auto err = DecodeGeneralConfig(text.value, back);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(back.Values, gc.Values);
  EXPECT_EQ(back.ConfigFiles, gc.ConfigFiles);
  EXPECT_EQ(back.RawFiles, gc.RawFiles);
  // and writing what was read gives the same text again
  EXPECT_EQ(encode(back), text.value);
}

}  // namespace
}  // namespace kavo::config
