// The CSV that kavo-export and kavo-report write, read back as a
// spreadsheet or a script reads it: RFC 4180 records with CRLF line ends,
// formula cells behind an apostrophe, tag lists by the rule of the man
// pages, the special rows told apart by a column, exact seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

using testing::ToolRun;
using Record = std::vector<std::string>;
using TagList = std::vector<std::optional<std::string>>;

// An RFC 4180 reader that insists on CRLF after every record.
std::vector<Record> readCsv(const std::string& text) {
  std::vector<Record> records;
  Record record;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a lone CR at " << i;
      ++i;
      record.push_back(std::move(cell));
      cell.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      EXPECT_NE(c, '\n') << "a line end without CR at " << i;
      cell += c;
    }
  }
  EXPECT_TRUE(record.empty() && cell.empty()) << "the last record has no CRLF";
  return records;
}

// The man page's reading of a text cell: drop one leading apostrophe.
std::string unneutralised(const std::string& cell) {
  return cell.starts_with("'") ? cell.substr(1) : cell;
}

// The man page's reading of a tag list cell: split at every blank no
// backslash escapes; "\e" alone is an empty tag, "\-" no tag, "\x" is x.
TagList readTagList(const std::string& cell) {
  TagList tags;
  if (cell.empty()) return tags;
  std::string tag;
  bool missing = false;
  for (size_t i = 0; i <= cell.size(); ++i) {
    if (i == cell.size() || cell[i] == ' ') {
      tags.push_back(missing ? std::nullopt : std::optional<std::string>(tag));
      tag.clear();
      missing = false;
    } else if (cell[i] == '\\' && i + 1 < cell.size()) {
      const char next = cell[++i];
      if (next == '-') {
        missing = true;
      } else if (next != 'e') {
        tag += next;
      }
    } else {
      tag += cell[i];
    }
  }
  return tags;
}

class CsvRulesTest : public testing::CompanionTest {
 protected:
  std::vector<Record> csvOf(const ToolRun& r) {
    EXPECT_EQ(r.code, 0) << r.err;
    return readCsv(r.out);
  }
};

TEST_F(CsvRulesTest, FormulaCellsStandBehindAnApostropheUnlessKept) {
  const std::vector<std::string> formulas = {
      "=HYPERLINK(\"http://example.com\",\"x\")", "+1", "-2", "@SUM(A1)", "\tx", "\rx", "'q"};
  int64_t hour = 0;
  for (const std::string& tag : formulas) {
    finished(at(2024, 3, 4, 0, 0).add(platform::kHour * hour),
             at(2024, 3, 4, 0, 30).add(platform::kHour * hour), {tag});
    ++hour;
  }
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"plain"});

  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep-formulas" : "default");
    std::vector<std::string> args = {"--format", "csv"};
    if (keep) args.push_back("--keep-formulas");
    std::vector<std::string> exportedTags;
    for (const Record& r : csvOf(exportRun(args))) exportedTags.push_back(r.at(2));
    std::vector<std::string> args2 = args;
    args2.push_back(":month");
    std::vector<std::string> reportedTags;
    for (const Record& r : csvOf(reportRun(args2))) {
      if (r.at(5) == "tag") reportedTags.push_back(r.at(0));
    }
    ASSERT_EQ(exportedTags.size(), formulas.size() + 2);
    EXPECT_EQ(exportedTags[1], "plain");
    EXPECT_EQ(std::count(reportedTags.begin(), reportedTags.end(), "plain"), 1);
    for (size_t i = 0; i < formulas.size(); ++i) {
      SCOPED_TRACE(formulas[i]);
      // Newest first: the formulas in reverse order after "plain".
      const std::string& cell = exportedTags[exportedTags.size() - 1 - i];
      EXPECT_EQ(cell, keep ? formulas[i] : "'" + formulas[i]);
      if (!keep) {
        EXPECT_EQ(unneutralised(cell), formulas[i]);
      }
      EXPECT_EQ(std::count(reportedTags.begin(), reportedTags.end(), cell), 1);
    }
  }
}

TEST_F(CsvRulesTest, ATagListCellReadsBackToTheSameTags) {
  const std::vector<std::vector<std::string>> lists = {
      {"work", "client a"},
      {"a,b", "say \"hi\"", "semi;colon"},
      {"back\\slash", "ends\\", "\\ ", "\\e"},
      {"  two leading blanks", "trailing "},
      {"", "after an empty tag"},
      {""},
      {},
      {"-minus", "=x"},
  };
  int64_t hour = 0;
  for (const auto& tags : lists) {
    finished(at(2024, 3, 4, 0, 0).add(platform::kHour * hour),
             at(2024, 3, 4, 0, 30).add(platform::kHour * hour), tags);
    ++hour;
  }
  const std::vector<Record> records = csvOf(exportRun({"--format", "csv"}));
  ASSERT_EQ(records.size(), lists.size() + 1);
  EXPECT_EQ(records[0].at(2), "tags");
  for (size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(lists[i]));
    const std::string& cell = records[records.size() - 1 - i].at(2);
    EXPECT_EQ(readTagList(unneutralised(cell)), TagList(lists[i].begin(), lists[i].end())) << cell;
  }
}

TEST_F(CsvRulesTest, UntaggedAndTotalRowsAreToldApartFromTagsOfTheirNames) {
  finished(at(2024, 3, 5, 8, 0), at(2024, 3, 5, 9, 0), {"(no tag)"});
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 9, 30), {"(total)"});
  finished(at(2024, 3, 5, 10, 0), at(2024, 3, 5, 10, 15));
  std::vector<Record> rows = csvOf(reportRun({"--format", "csv", ":day"}));
  EXPECT_EQ(rows, (std::vector<Record>{{"tag", "seconds", "hours", "hmm", "share", "row"},
                                       {"(no tag)", "3600", "1.00", "1:00", "57.1", "tag"},
                                       {"(total)", "1800", "0.50", "0:30", "28.6", "tag"},
                                       {"(no tag)", "900", "0.25", "0:15", "14.3", "untagged"},
                                       {"(total)", "6300", "1.75", "1:45", "", "total"}}));
  // In a period's top tags the untagged time is "\-", no tag's name.
  rows = csvOf(reportRun({"--format", "csv", "--by", "day", ":day"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(readTagList(rows[1].at(4)), (TagList{"(no tag)", "(total)", std::nullopt}));
}

TEST_F(CsvRulesTest, RowSecondsAreWholeAndAddUpToTheTotal) {
  // Now has a fraction of a second; the running timer counts whole ones.
  harness().clock().set(at(2024, 3, 5, 14, 0).add(platform::Duration(700'000'000)));
  finished(at(2024, 3, 3, 22, 0), at(2024, 3, 4, 1, 0, 1), {"night"});
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 9, 0, 59), {"short"});
  running(at(2024, 3, 5, 13, 59, 59), {"run"});
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "--split" : "whole");
    std::vector<std::string> args = {"--format", "csv", "--by", "day", ":week"};
    if (split) args.push_back("--split");
    const std::vector<Record> rows = csvOf(reportRun(args));
    ASSERT_GE(rows.size(), 3u);
    int64_t sum = 0;
    for (size_t i = 1; i + 1 < rows.size(); ++i) sum += std::stoll(rows[i].at(1));
    EXPECT_EQ(rows.back().at(5), "total");
    EXPECT_EQ(std::to_string(sum), rows.back().at(1));
    EXPECT_EQ(rows.back().at(1), std::to_string(3 * 3600 + 1 + 59 + 1));
  }
  const std::vector<Record> exported = csvOf(exportRun({"--format", "csv"}));
  EXPECT_EQ(exported.at(1).at(3), "1");  // the running timer, whole seconds
}

}  // namespace
}  // namespace kavo::tools
