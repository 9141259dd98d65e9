// Export, then import into an empty configuration home: kavo prints
// exactly what it printed before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/fs.h"
#include "platform/testing/temp_dir.h"
#include "platform/timestamp.h"
#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

using platform::Time;
using testing::ToolRun;

Time Text(const char* text) {
  auto t = platform::ParseTimestamp(text);
  EXPECT_TRUE(t.ok()) << text;
  return t.value;
}

class RoundTripTest : public testing::CompanionTest {
 protected:
  // Now is Tuesday 2024-03-05 14:00 in Berlin (+01:00).
  void storeHistory() {
    running(at(2024, 3, 5, 13, 0), {"run", "deep work"});
    running(Text("2024-03-04T20:00:00-08:00"), {"night"});
    finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 30), {"work", "meeting"});
    finished(Text("2024-03-05T10:00:00Z"), Text("2024-03-05T10:45:00Z"), {"ü", "a b"});
    finished(at(2024, 3, 3, 10, 0), at(2024, 3, 3, 12, 0), {"日本語", "tag with blanks"});
    finished(Text("2024-03-01T09:00:00+05:30"), Text("2024-03-01T17:00:00+05:30"), {"client"});
    finished(at(2024, 3, 2, 8, 0), at(2024, 3, 2, 9, 0),
             {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
    finished(at(2023, 12, 20, 9, 0), at(2023, 12, 20, 10, 0), {"old", "work"});
    finished(at(2024, 3, 4, 23, 0), at(2024, 3, 5, 1, 0));
    archived(at(2024, 2, 10, 9, 0), at(2024, 2, 10, 12, 0), {"arch1", "work"});
    archived(Text("2024-03-04T08:00:00Z"), Text("2024-03-04T09:00:00Z"), {"arch2", "x y"});
    archived(Text("2023-11-01T09:00:00-05:00"), Text("2023-11-01T11:00:00-04:00"), {"fall"});
  }

  // What kavo prints for every period, the tags and the status.
  std::vector<std::string> everythingKavoPrints() {
    std::vector<std::string> printed;
    const std::vector<std::vector<std::string>> commands = {
        {"list"},
        {"list", ":day"},
        {"list", ":week"},
        {"list", ":month"},
        {"list", ":year"},
        {"list", ":ids", ":year"},
        {"list", "20230101-20241231"},
        {"list", "+work", "20230101-20241231"},
        {"list", "arch"},
        {"list", "archive", ":year"},
        {"list", "arch", "20230101-20241231", ":ids"},
        {"tags"},
        {"status"},
    };
    for (const std::vector<std::string>& args : commands) {
      printed.push_back(::testing::PrintToString(args) + "\n" + run(args).out);
    }
    return printed;
  }
};

TEST_F(RoundTripTest, ExportThenImportIntoAnEmptyHomePrintsTheSame) {
  storeHistory();
  const std::vector<std::string> before = everythingKavoPrints();
  const ToolRun exported = exportRun({});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.err, "");

  resetHome();
  const ToolRun imported = importRun({}, exported.out);
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported 12 entries, skipped 0 (start already taken)\n");
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(everythingKavoPrints(), before);
  // Uuids, offsets and categories came back too: the export is the same.
  EXPECT_EQ(exportRun({}).out, exported.out);

  // A second import of the same file finds every start taken.
  EXPECT_EQ(importRun({"-"}, exported.out).out,
            "Imported 0 entries, skipped 12 (start already taken)\n");
  EXPECT_EQ(everythingKavoPrints(), before);
}

// The real programs, piped as a user would: kavo-export > file, then
// kavo-import file in another home.
TEST_F(RoundTripTest, TheInstalledProgramsRoundTripThroughAFile) {
  storeHistory();
  const std::string dir = KAVO_BINARY_DIR;
  auto exported = cmd::testing::RunKavoBinary(dir + "/kavo-export", {}, binaryEnv("Europe/Berlin"));
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  // Outside the home, which resetHome() removes.
  platform::testing::TempDir keep;
  const std::string file = keep.File("backup.json");
  ASSERT_TRUE(platform::ReplaceFile(*platform::PosixFileSystem(), file, exported.out, 0600).ok());
  EXPECT_EQ(exportRun({}).out, exported.out) << "the binary and the in-process run differ";

  resetHome();
  auto imported =
      cmd::testing::RunKavoBinary(dir + "/kavo-import", {file}, binaryEnv("Europe/Berlin"));
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported 12 entries, skipped 0 (start already taken)\n");
  EXPECT_EQ(imported.err, "");  // not a terminal: no progress bar
  EXPECT_EQ(exportRun({}).out, exported.out);
}

}  // namespace
}  // namespace kavo::tools
