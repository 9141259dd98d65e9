// The man page copies two things from the program: the operation words,
// each with a subsection of its own, and the list of accepted time formats.
// These tests fail when the program changes and the page does not.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/command_table.h"
#include "cmd/testing/harness.h"
#include "platform/testing/temp_dir.h"

namespace {

using kavo::cmd::testing::ReadSourceFile;

// The lower-case words of the .SS headings in the OPERATIONS section, such
// as stop and end in `.SS "stop, end [@\fIN\fP | @all] [\fItime\fP]"`.
std::set<std::string> HeadingWords(const std::string& page) {
  std::set<std::string> words;
  std::istringstream lines(page);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH OPERATIONS";
    if (!inside || line.rfind(".SS ", 0) != 0) continue;
    std::string heading = line.substr(4);
    std::replace_if(
        heading.begin(), heading.end(), [](char c) { return c == '"' || c == ','; }, ' ');
    std::istringstream items(heading);
    for (std::string word; items >> word;) {
      if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        words.insert(word);
      }
    }
  }
  return words;
}

TEST(ManPageTest, HasASubsectionForEveryOperation) {
  const std::string page = ReadSourceFile("doc/kavo.1");
  ASSERT_FALSE(page.empty()) << "doc/kavo.1 not found";
  const std::set<std::string> headed = HeadingWords(page);
  for (std::string_view word : kavo::cmd::OperationWords()) {
    EXPECT_TRUE(headed.count(std::string(word)))
        << "doc/kavo.1 has no subsection for the operation " << word;
  }
}

// The lines of the first no-fill block (.nf to .fi) of the TIME FORMATS
// section, with the roff escape for a hyphen-minus undone.
std::vector<std::string> ManPageFormats(const std::string& page) {
  std::vector<std::string> formats;
  std::istringstream lines(page);
  bool in_section = false;
  bool in_block = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_section) break;
      in_section = line == ".SH TIME FORMATS";
      continue;
    }
    if (!in_section) continue;
    if (line == ".nf") {
      in_block = true;
    } else if (line == ".fi") {
      if (in_block) break;
    } else if (in_block) {
      for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) {
        line.replace(at, 2, "-");
      }
      formats.push_back(line);
    }
  }
  return formats;
}

// What `kavo help formats` prints after its heading, each line without its
// two leading blanks. The configuration goes to a fresh directory.
std::vector<std::string> ProgramFormats() {
  kavo::platform::testing::TempDir home;
  if (home.path().empty()) return {};
  const kavo::cmd::testing::ProcessResult run = kavo::cmd::testing::RunKavoBinary(
      KAVO_BINARY, {"help", "formats"}, {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.path()}});
  std::vector<std::string> formats;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);  // "Supported date/time formats:"
  while (std::getline(lines, line) && !line.empty()) {
    formats.push_back(line.rfind("  ", 0) == 0 ? line.substr(2) : line);
  }
  return formats;
}

TEST(ManPageTest, ListsTheTimeFormatsAsHelpPrintsThem) {
  const std::vector<std::string> documented = ManPageFormats(ReadSourceFile("doc/kavo.1"));
  const std::vector<std::string> printed = ProgramFormats();
  ASSERT_EQ(printed.size(), 25u) << "kavo help formats printed no list";
  EXPECT_EQ(documented, printed);
}

}  // namespace
