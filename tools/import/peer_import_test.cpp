// The recorded peer files (made by testdata/make_fixtures.sh): Timewarrior's
// own export and totals, and a Watson frames file.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cmd/testing/harness.h"
#include "platform/duration.h"
#include "timeentries/model.h"
#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

using nlohmann::json;
using testing::ToolRun;
using timeentries::TimeEntry;

// The path is absolute when KAVO_SOURCE_DIR is, so it doesn't depend on the directory the test
// runs in.
std::string testdata(const std::string& name) {
  return std::string(KAVO_SOURCE_DIR) + "/tools/import/testdata/" + name;
}

// Hours are neither padded nor wrapped into days, to match the recorded totals: 3725 gives 1:02:05
// and 100000 gives 27:46:40.
std::string hoursMinutesSeconds(int64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

class PeerImportTest : public testing::CompanionTest {
 protected:
  // Seconds of the finished entries per tag, as stored.
  std::map<std::string, int64_t> secondsPerTag(bool firstTagOnly) {
    std::map<std::string, int64_t> totals;
    auto db = openStored();
    for (const TimeEntry& e : db->LoadTimeEntryCollection(timeentries::TypeAll)) {
      // A running entry has no end to subtract from.
      if (e.IsRunning()) continue;
      const int64_t seconds = e.GetEnd().unixSeconds() - e.GetStart().unixSeconds();
      // An entry's full length counts for each of its tags, so the totals can add up to more than
      // the time tracked. With firstTagOnly it counts once, under the tag that holds a Watson
      // project.
      for (const std::string& tag : e.GetTags()->List()) {
        totals[tag] += seconds;
        if (firstTagOnly) break;
      }
    }
    return totals;
  }
};

// The 3,001 imported entries are the one running entry plus 3,000 finished ones.
TEST_F(PeerImportTest, TimewarriorExportGivesItsCountsAndItsOwnTotals) {
  const ToolRun r = importRun({testdata("timewarrior-export.json")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Imported 3,001 entries, skipped 0 (start already taken)\n");
  EXPECT_EQ(stored(timeentries::TypeCurrent),
            (kavo::testing::Lines{"2024-03-10T06:06:47+01:00 [ client a work ] Running"}));
  EXPECT_EQ(stored(timeentries::TypeRecent).size(), 3000u);

  // Timewarrior's own "timew summary" total of each tag.
  std::istringstream totals(
      cmd::testing::ReadSourceFile("tools/import/testdata/timewarrior-totals.txt"));
  const std::map<std::string, int64_t> ours = secondsPerTag(false);
  std::string line;
  int tags = 0;
  while (std::getline(totals, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string tag = line.substr(0, tab);
    // A tag with no finished entry is missing from the map and compares as 0:00:00, where at()
    // alone would throw.
    EXPECT_EQ(hoursMinutesSeconds(ours.count(tag) ? ours.at(tag) : 0), line.substr(tab + 1)) << tag;
    ++tags;
  }
  // Without this count an empty totals file would pass, as the loop would compare nothing.
  EXPECT_EQ(tags, 10);
}

TEST_F(PeerImportTest, TimewarriorFormatEqualsTimewarriorsOwnExportFieldForField) {
  const std::string recorded =
      cmd::testing::ReadSourceFile("tools/import/testdata/timewarrior-export.json");
  // The "-" makes the import read the recorded text from standard input.
  ASSERT_EQ(importRun({"--format", "timewarrior", "-"}, recorded).code, 0);
  const ToolRun r = exportRun({"--format", "timewarrior"});
  ASSERT_EQ(r.code, 0) << r.err;

  const json theirs = json::parse(recorded);
  const json ours = json::parse(r.out);
  // Must stop the test on a mismatch, since the loop uses one index for both lists. Records are
  // compared by position, so the export's order is tested too.
  ASSERT_EQ(ours.size(), theirs.size());
  int annotated = 0;
  for (size_t i = 0; i < theirs.size(); ++i) {
    SCOPED_TRACE(theirs[i].dump());
    json expected = theirs[i];
    // kavo keeps no annotations: the one member Timewarrior has beyond ours.
    annotated += static_cast<int>(expected.erase("annotation"));
    EXPECT_EQ(ours[i], expected);
  }
  // erase() returns 1 where the member existed, so this proves that the recording does contain
  // annotations and that just those 12 records were altered.
  EXPECT_EQ(annotated, 12);
}

TEST_F(PeerImportTest, WatsonFramesGiveTheirCountsAndTotalsWithTheProjectFirst) {
  const std::string frames =
      cmd::testing::ReadSourceFile("tools/import/testdata/watson-frames.json");
  const ToolRun r = importRun({testdata("watson-frames.json")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Imported 1,200 entries, skipped 0 (start already taken)\n");

  std::map<std::string, int64_t> expected;
  const json parsed = json::parse(frames);
  for (const json& frame : parsed) {
    // The expected totals come straight from the raw frames, stop minus start under the project
    // name, without using the importer's own reading code.
    expected[frame[2].get<std::string>()] += frame[1].get<int64_t>() - frame[0].get<int64_t>();
  }
  ASSERT_EQ(expected.size(), 4u);
  // Whole maps are compared, so a project that is missing or an extra first tag fails as well as a
  // wrong sum.
  EXPECT_EQ(secondsPerTag(true), expected);

  // The first frame: project, then its tags; its id kept as the uuid.
  auto db = openStored();
  const TimeEntry& last = db->LoadTimeEntryCollection(timeentries::TypeRecent).List().back();
  EXPECT_EQ(last.String(),
            "2024-02-01T08:00:00+01:00 - 2024-02-01T09:30:43+01:00 [ infra docs bug ] "
            "(1aae16a3-3d44-4915-0275-5c4900000001)");
}

}  // namespace
}  // namespace kavo::tools
