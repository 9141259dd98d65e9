// Bad input: one clear error line, exit code 1, and the database files byte
// for byte as they were (or still missing in a home kavo never ran in).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

using testing::ToolRun;

// The first start of the good input. The dry-run test stores an entry at this same second, so
// moving the time here changes its counts.
constexpr const char* kGood1 =
    R"({"uuid":"u1","start":"2024-03-01T09:00:00+01:00","end":"2024-03-01T10:00:00+01:00","tags":["a"],"category":"recent"})";
// A null end makes this a running entry, and it names no category.
constexpr const char* kGood2 = R"({"start":"2024-03-01T11:00:00+01:00","end":null,"tags":[]})";

std::string list(const std::vector<std::string>& records) {
  std::string text = "[";
  for (size_t i = 0; i < records.size(); ++i) text += (i ? ",\n" : "\n") + records[i];
  return text + "\n]\n";
}

// One refused run. `input` is offered as standard input even where `args` names a file.
struct BadCase {
  // Names the case in a failure message, which the shared loop could not otherwise tell apart.
  const char* what;
  std::vector<std::string> args;
  std::string input;
  std::string error;  // the whole line, without "kavo-import: "
};

// Holds the bad inputs once, so that the same table runs against a home with stored entries and
// against one without database files.
class ImportErrorsTest : public testing::CompanionTest {
 protected:
  // Runs one case and compares the raw database bytes before and after, so a rewrite that kept the
  // same entries would fail too. The whole of standard error is compared, which rules out a second
  // line.
  void expectRefused(const BadCase& c) {
    SCOPED_TRACE(c.what);
    const std::string before = databaseBytes();
    const ToolRun r = importRun(c.args, c.input);
    // These checks do not stop the test, so one failing case still lets the later ones run.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kavo-import: " + c.error + "\n");
    EXPECT_EQ(databaseBytes(), before);
  }

  // Built anew on each call and as a member, because the missing-file case needs this test's own
  // home path.
  std::vector<BadCase> cases() {
    const std::string good = list({kGood1, kGood2});
    // Good records ahead of a bad one stay in a batch far below its 2,000 entries, so even
    // standard input, read only once, leaves nothing written. Where a case names json or watson,
    // detection is skipped and the error comes from that format's reader. The long start is echoed
    // up to 200 bytes: 7 before the letters and 193 letters. Its full 493 bytes are those 7, 480
    // letters, 4 for the second escape sequence and 2 for U+009B in UTF-8.
    return {
        {"truncated JSON",
         {},
         good.substr(0, good.size() / 2),
         "standard input: not valid JSON: parse error at line 2, column 89: syntax error while "
         "parsing object key - invalid string: missing closing quote; last read: '\"tags'; "
         "expected string literal"},
        {"JSON cut after a record",
         {},
         good.substr(0, good.find(",\n") + 1),
         "standard input: not valid JSON: parse error at line 2, column 118: syntax error while "
         "parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"a number beyond any range",
         {},
         "[[1706770800, 1e999]]",
         "standard input: not valid JSON: number overflow parsing '1e999'"},
        {"a wrong type",
         {},
         list({kGood1, R"({"start":"2024-03-01T12:00:00Z","tags":"work"})"}),
         "standard input: record 2: \"tags\" is not a list of strings"},
        {"a number for a time",
         {"--format", "json"},
         R"([{"start": 1709280000}])",
         "standard input: record 1: \"start\" is not a string"},
        {"an end before its start",
         {},
         list({kGood1, kGood2, R"({"start":"2024-03-02T10:00:00Z","end":"2024-03-02T09:59:59Z"})"}),
         "standard input: record 3: end before start"},
        {"an end within the start's second",
         {},
         list({R"({"start":"2024-03-02T10:00:00.2Z","end":"2024-03-02T10:00:00.9Z"})"}),
         "standard input: record 1: end before start"},
        {"a tag longer than kavo stores",
         {},
         list({kGood1, R"({"start":"2024-03-02T10:00:00Z","tags":[")" +
                           std::string(timeentries::kMaxTagBytes + 1, 'x') + "\"]}"}),
         "standard input: record 2: a tag longer than 1048576 bytes"},
        {"a running entry in recent",
         {},
         list({R"({"start":"2024-03-02T10:00:00Z","end":null,"category":"recent"})"}),
         "standard input: record 1: a running entry (no end) cannot be in recent"},
        {"an unknown category",
         {},
         list({R"({"start":"2024-03-02T10:00:00Z","category":"x"})"}),
         "standard input: record 1: \"category\" is not current, recent or archive"},
        {"an unknown format",
         {"--format", "xml"},
         good,
         "unknown format \"xml\" (json, timewarrior, watson)"},
        {"a missing file",
         {homeFile("nothing-here.json")},
         "",
         "open " + homeFile("nothing-here.json") + ": no such file or directory"},
        {"not a list",
         {},
         R"({"start":"2024-03-02T10:00:00Z"})",
         "standard input: not a list of entries (a JSON array)"},
        {"no format to tell",
         {},
         R"([{"begin":"2024-03-02T10:00:00Z"}])",
         "standard input: cannot tell the format from record 1; name it with --format"},
        {"a Timewarrior date that is none",
         {},
         R"([{"id":2,"start":"20240302T100000Z"},{"id":1,"start":"20240231T100000Z"}])",
         "standard input: record 2: \"start\" is not a time of the form YYYYMMDDThhmmssZ: "
         "20240231T100000Z"},
        {"a Watson frame with a text for a time",
         {"--format", "watson"},
         R"([[1706770800, "1706776243", "p", "id", [], 1706776273]])",
         "standard input: record 1: the stop (item 2) is not a whole number"},
        {"a Watson frame far beyond any date",
         {},
         R"([[1706770800, 99999999999999999, "p", "id", [], 1]])",
         "standard input: record 1: the stop (item 2) is out of range"},
        {"kavo's JSON read as Watson's",
         {"--format", "watson"},
         good,
         "standard input: record 1: not a frame (a list of start, stop, project, id, tags, "
         "updated_at)"},
        {"lists nested deeper than any stack",
         {},
         std::string(100000, '[') + std::string(100000, ']'),
         "standard input: record 1: nested deeper than 64 levels"},
        {"a start that steers the terminal, 500 bytes long",
         {"--format", "json"},
         "[{\"start\":\"\\u001b]52;c;" + std::string(480, 'A') + "\\u001b[2J\\u009b\"}]",
         "standard input: record 1: \"start\" is not a timestamp (YYYY-MM-DDThh:mm:ssZoff): "
         "\\x1b]52;c;" +
             std::string(193, 'A') + "... (493 bytes)"},
        {"what `yes` writes",
         {},
         [] {
           // 200,000 bytes of text, refused at the very first one. The lambda is called on the
           // spot because the table needs a finished string here.
           std::string y;
           for (int i = 0; i < 100000; ++i) y += "y\n";
           return y;
         }(),
         "standard input: not valid JSON: parse error at line 1, column 1: syntax error while "
         "parsing value - invalid literal; last read: 'y'"},
        {"an unknown option",
         {"--force"},
         good,
         "The following argument was not expected: --force"},
    };
  }
};

TEST_F(ImportErrorsTest, BadInputStopsWithOneLineAndTouchesNothing) {
  // Something must be stored in both recent and archive, or the byte comparison would have no
  // entries to protect.
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 30), {"kept"});
  archived(at(2024, 2, 1, 8, 0), at(2024, 2, 1, 8, 30));
  // The cases share one home. Since each must leave the bytes alone, their order does not matter.
  for (const BadCase& c : cases()) expectRefused(c);
}

TEST_F(ImportErrorsTest, BadInputInAHomeKavoNeverRanInCreatesNoFile) {
  for (const BadCase& c : cases()) expectRefused(c);
  // The comparison in expectRefused would also hold if the files had existed from the start. This
  // pins that both are absent, which works because start-up waits for the first batch to be
  // written.
  EXPECT_EQ(databaseBytes(), "<missing>|<missing>|");
}

TEST_F(ImportErrorsTest, NoFileOnATerminalPrintsTheUsageInsteadOfWaiting) {
  // The input would be read if it were; on a terminal it is not touched.
  const ToolRun r = importRun({}, list({kGood1}), true);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Only the beginning is fixed; the rest is the option parser's help text, of which the next
  // check looks for the usage line.
  EXPECT_TRUE(
      r.err.starts_with("kavo-import: no file given, and standard input is a terminal\n"
                        "Adds time entries"))
      << r.err;
  EXPECT_NE(r.err.find("Usage: kavo-import"), std::string::npos) << r.err;
  EXPECT_EQ(databaseBytes(), "<missing>|<missing>|");
  // "-" asks for standard input, terminal or not.
  EXPECT_EQ(importRun({"-"}, list({kGood1}), true).code, 0);
}

TEST_F(ImportErrorsTest, DryRunCountsAsTheImportWouldAndStoresNothing) {
  // Takes the start second of kGood1, so that record is skipped and only kGood2 is new.
  finished(at(2024, 3, 1, 9, 0), at(2024, 3, 1, 9, 30), {"kept"});
  const auto before = stored(timeentries::TypeAll);
  const std::string input = list({kGood1, kGood2});
  // The dry run has to come first: once the real import has stored kGood2, a dry run would find
  // both starts taken and count none as imported.
  const ToolRun dry = importRun({"--dry-run"}, input);
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.out, "Imported 1 entry, skipped 1 (start already taken)\n");
  EXPECT_EQ(stored(timeentries::TypeAll), before);
  EXPECT_EQ(importRun({}, input).out, dry.out);
  // The entry stored at the top and kGood2.
  EXPECT_EQ(stored(timeentries::TypeAll).size(), 2u);
}

}  // namespace
}  // namespace kavo::tools
