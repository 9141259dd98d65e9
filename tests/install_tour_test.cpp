// The README's tour and the man page's EXAMPLES show sessions of kavo with
// their output. These tests replay each session in-process, with the clock
// set to the time that the comment after a command gives, and compare what
// kavo prints with what the document shows.
//
// A session is a run of code lines: "$ kavo ARGS  # HH:MM[:SS] ..." starts a
// command (arguments split at blanks, double quotes keep a blank), and the
// lines up to the next command are its expected output. Trailing blanks and
// trailing empty lines are not compared, since a document cannot show them.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_fixture.h"

namespace kavo::testing {
namespace {

struct Step {
  std::string line;  // the command line as the document shows it
  std::vector<std::string> args;
  std::optional<int> seconds_of_day;  // from the comment, when it has one
  std::vector<std::string> expected;
};

using kavo::cmd::testing::ReadSourceFile;

std::string TrimRight(std::string s) {
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

void DropTrailingEmpty(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// "HH:MM" or "HH:MM:SS" at the start of `text`, as seconds since midnight.
std::optional<int> ReadClock(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text);
  if (!(in >> h >> colon1 >> m) || colon1 != ':') return std::nullopt;
  if (in.peek() == ':') in >> colon2 >> s;
  return h * 3600 + m * 60 + s;
}

// Splits "$ kavo ..." into a step; the comment after " #" is kept apart.
Step ReadCommand(const std::string& line) {
  Step step;
  step.line = line;
  std::string word;
  bool quoted = false, in_word = false;
  for (std::size_t i = 2; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && c == '#' && !in_word) {
      step.seconds_of_day = ReadClock(line.substr(i + 1));
      break;
    } else if (!quoted && c == ' ') {
      if (in_word) step.args.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) step.args.push_back(word);
  if (!step.args.empty()) step.args.erase(step.args.begin());  // "kavo"
  return step;
}

std::vector<Step> ReadSession(const std::vector<std::string>& code) {
  std::vector<Step> steps;
  for (const std::string& raw : code) {
    const std::string line = TrimRight(raw);
    if (line.rfind("$ kavo", 0) == 0) {
      steps.push_back(ReadCommand(line));
    } else if (!steps.empty()) {
      steps.back().expected.push_back(line);
    }
  }
  for (Step& step : steps) DropTrailingEmpty(step.expected);
  return steps;
}

// The code lines (indented by four blanks) of the README's tour section.
std::vector<std::string> ReadmeTour(const std::string& readme) {
  std::vector<std::string> code;
  std::istringstream lines(readme);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0) inside = line == "## A short tour";
    if (inside && line.rfind("    ", 0) == 0) code.push_back(line.substr(4));
  }
  return code;
}

// The no-fill lines (.nf to .fi) of the man page's EXAMPLES section, with
// the roff escapes \- and \& undone.
std::vector<std::string> ManPageExamples(const std::string& page) {
  std::vector<std::string> code;
  std::istringstream lines(page);
  bool inside = false, in_block = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH EXAMPLES";
    if (!inside) continue;
    if (line == ".nf" || line == ".fi") {
      in_block = line == ".nf";
      continue;
    }
    if (!in_block) continue;
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == '&')) {
        if (line[i + 1] == '-') plain += '-';
        ++i;
      } else {
        plain += line[i];
      }
    }
    code.push_back(plain);
  }
  return code;
}

class DocumentedSessionTest : public KavoE2E {
 protected:
  void Replay(const std::vector<Step>& steps) {
    ASSERT_FALSE(steps.empty()) << "no session found";
    for (const Step& step : steps) {
      SCOPED_TRACE(step.line);
      if (step.seconds_of_day) {
        const int t = *step.seconds_of_day;
        setNow(2024, 3, 5, t / 3600, t / 60 % 60, t % 60);
      }
      const Outcome got = run(step.args);
      EXPECT_EQ(got.code, 0);
      std::vector<std::string> printed;
      std::istringstream lines(got.out);
      for (std::string line; std::getline(lines, line);) printed.push_back(TrimRight(line));
      DropTrailingEmpty(printed);
      EXPECT_EQ(printed, step.expected);
    }
  }
};

TEST_F(DocumentedSessionTest, ReadmeTourPrintsWhatItShows) {
  Replay(ReadSession(ReadmeTour(ReadSourceFile("README.md"))));
}

TEST_F(DocumentedSessionTest, ManPageExamplesPrintWhatTheyShow) {
  Replay(ReadSession(ManPageExamples(ReadSourceFile("doc/kavo.1"))));
}

}  // namespace
}  // namespace kavo::testing
