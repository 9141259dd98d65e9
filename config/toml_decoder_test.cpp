/*
 * Checks how decoded TOML changes a config that already holds values, which is what tells
 * replacing, merging and leaving alone apart. Tables of cases run the decoder on a freshly seeded
 * config and compare the fields, or the whole error text. Two further tests cover a syntax error
 * late in the text and a list that is decoded and then encoded again.
 */
#include "config/toml_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "config/toml_writer.h"

namespace kavo::config {
namespace {

using Values = std::map<std::string, std::string>;
using List = std::vector<std::string>;

// RawFiles is left empty on purpose: ConfigFiles shows whether an old list survives or is
// replaced, RawFiles whether a list is filled from nothing.
GeneralConfig seeded() {
  GeneralConfig gc;
  gc.ConfigFiles = {"old"};
  gc.Values = {{"dbname", "keep.db"}, {"roundto", "1m0s"}};
  return gc;
}

TEST(TomlDecoderTest, FillsFieldsByKeyExactlyOrIgnoringCase) {
  struct Case {
    const char* name;
    const char* text;
    List configFiles, rawFiles;
    Values values;
  };
  // Expected values are the complete fields after decoding, so entries kept from the seed are
  // listed too. In the mixed-case example both DbName and dbname appear: letter case is ignored
  // for field names but not for setting keys.
  const Case cases[] = {
      {"empty text changes nothing", "", {"old"}, {}, {{"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"lists replace, settings merge",
       "additional_config = [\"a\", \"b\"]\nraw_files = ['r']\n[general]\ndbname = \"x.db\"\n",
       {"a", "b"},
       {"r"},
       {{"dbname", "x.db"}, {"roundto", "1m0s"}}},
      {"an empty list empties",
       "additional_config = []",
       {},
       {},
       {{"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"case is ignored for fields",
       "RAW_FILES = [\"R\"]\n[General]\nDbName = \"y\"\n",
       {"old"},
       {"R"},
       {{"DbName", "y"}, {"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"setting keys are taken as written",
       "[general]\n\" dbname \" = \"s\"\n\"dbdir\" = \"/d/\"\n",
       {"old"},
       {},
       {{" dbname ", "s"}, {"dbdir", "/d/"}, {"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"unmatched keys and tables are ignored",
       "# comment\nfoo = 1\n[other]\nx = [1, 2]\n[[arr]]\nname = 3\n",
       {"old"},
       {},
       {{"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"general that is not a table is ignored",
       "general = \"x\"\n",
       {"old"},
       {},
       {{"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"general as an array of tables is ignored",
       "[[general]]\ndbname = 1\n",
       {"old"},
       {},
       {{"dbname", "keep.db"}, {"roundto", "1m0s"}}},
      {"an inline general table counts",
       "general = { dbname = \"i.db\" }\n",
       {"old"},
       {},
       {{"dbname", "i.db"}, {"roundto", "1m0s"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new seed for each case, since decoding merges into what the config holds and one case
    // would otherwise leak into the next.
    GeneralConfig gc = seeded();
    auto err = DecodeGeneralConfig(c.text, gc);
    ASSERT_TRUE(err.ok()) << err.message();
    EXPECT_EQ(gc.ConfigFiles, c.configFiles);
    EXPECT_EQ(gc.RawFiles, c.rawFiles);
    EXPECT_EQ(gc.Values, c.values);
  }
}

TEST(TomlDecoderTest, WrongTypesGiveTomlErrorsNamingBothTypes) {
  struct Case {
    const char* text;
    const char* message;
  };
  // For a bad list element the key carries its index and the type is the element's own: [1, 2]
  // stops at the integer in [0], and [["a"]] reports the inner array there.
  const Case cases[] = {
      {"[general]\nroundto = 5\n",
       "toml: cannot decode the TOML integer of key 'general.roundto' into a string"},
      {"raw_files = \"a\"\n",
       "toml: cannot decode the TOML string of key 'raw_files' into a list "
       "of strings"},
      {"additional_config = [1, 2]\n",
       "toml: cannot decode the TOML integer of key 'additional_config[0]' into a string"},
      {"additional_config = [[\"a\"]]\n",
       "toml: cannot decode the TOML array of key 'additional_config[0]' into a string"},
      {"[[raw_files]]\n",
       "toml: cannot decode the TOML array of tables of key 'raw_files' into a "
       "list of strings"},
      {"[general]\nsub = { a = \"b\" }\n",
       "toml: cannot decode the TOML table of key 'general.sub' into a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GeneralConfig gc = seeded();
    EXPECT_EQ(DecodeGeneralConfig(c.text, gc).message(), c.message);
  }
}

TEST(TomlDecoderTest, SyntaxErrorFillsNothing) {
  GeneralConfig gc = seeded();
  auto err =
      DecodeGeneralConfig("raw_files = [\"a\"]\n[general]\ndbname = \"n\"\ndbname = \"m\"\n", gc);
  EXPECT_EQ(err.message(),
            "Near line 4 (last key parsed 'general.dbname'): Key 'general.dbname' has already been "
            "defined.");
  EXPECT_EQ(gc.RawFiles, List{});
  EXPECT_EQ(gc.Values, seeded().Values);
}

TEST(TomlDecoderTest, ReadListIsWrittenBackAsItWas) {
  GeneralConfig gc;
  ASSERT_TRUE(DecodeGeneralConfig("additional_config = [\"a\", \"b\"]\n", gc).ok());
  auto text = EncodeGeneralConfig(gc);
  ASSERT_TRUE(text.ok());
  // Only the first line is compared, newline included, so whatever the encoder writes after it
  // does not matter here. Without a newline, npos + 1 wraps to 0 and the empty substring fails the
  // comparison.
  EXPECT_EQ(text.value.substr(0, text.value.find('\n') + 1),
            "additional_config = [\"a\", \"b\"]\n");
}

}  // namespace
}  // namespace kavo::config
