/*
 * Runs the export tool against a small stored history and compares output, messages and exit code
 * with exact expectations. The fixture's helpers store running, finished and archived entries
 * around a fixed present, so periods, rounding and stamps come out the same on each run. The tests
 * cover the selection words first, then each format, and last the output file and the errors.
 * Since uuids are not fixed, expected texts take them from storedUUIDs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/timestamp.h"
#include "tools/common/companion_fixture.h"

namespace kavo::tools {
namespace {

using nlohmann::json;
using platform::Time;
using testing::ToolRun;

// Keeps the offset written in the text, which lets a test store entries from outside Berlin. The
// parse result is not checked, so the text has to be a valid timestamp.
Time Text(const char* text) { return platform::ParseTimestamp(text).value; }

class ExportTest : public testing::CompanionTest {
 protected:
  // Now is Tuesday 2024-03-05 14:00 in Berlin; the week began on Sunday
  // the 3rd.
  void storeHistory() {
    // The entries are stored by category, not by date, so a correct order in the output has to
    // come from the export's own sorting. The dates fall on both sides of the day, week, month and
    // year limits, and "work" occurs in recent and archived entries alike.
    running(at(2024, 3, 5, 13, 0), {"run"});
    finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"work"});
    finished(at(2024, 3, 2, 9, 0), at(2024, 3, 2, 11, 0), {"work", "review"});
    finished(at(2023, 12, 1, 9, 0), at(2023, 12, 1, 9, 20), {"old"});
    archived(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0), {"work"});
    archived(at(2024, 1, 10, 9, 0), at(2024, 1, 10, 10, 0), {"gone"});
  }

  // The start texts and categories of a JSON export, in its order.
  std::vector<std::string> exported(const std::vector<std::string>& args) {
    // Apart from collecting the lines, this requires exit code 0 and an empty error stream, so
    // each selection checked through it must also run without a notice.
    const ToolRun r = exportRun(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    for (const json& e : json::parse(r.out)) {
      lines.push_back(e["start"].get<std::string>() + " " + e["category"].get<std::string>());
    }
    return lines;
  }
};

TEST_F(ExportTest, SelectsWithListsWordsAndEverythingWithoutThem) {
  storeHistory();
  using L = std::vector<std::string>;
  // Newest start first across the categories: the archived entry of the 4th stands between the
  // recent ones of the 5th and the 2nd.
  const L everything = {"2024-03-05T13:00:00+01:00 current", "2024-03-05T09:00:00+01:00 recent",
                        "2024-03-04T09:00:00+01:00 archive", "2024-03-02T09:00:00+01:00 recent",
                        "2024-01-10T09:00:00+01:00 archive", "2023-12-01T09:00:00+01:00 recent"};
  EXPECT_EQ(exported({}), everything);
  EXPECT_EQ(exported({"--all"}), everything);
  // Periods: running and finished entries whose start lies in the period.
  EXPECT_EQ(exported({":week"}),
            (L{"2024-03-05T13:00:00+01:00 current", "2024-03-05T09:00:00+01:00 recent"}));
  // The same result as for the week, because the only other entry since Sunday is the archived one
  // of the 4th, and a period alone leaves the archive out.
  EXPECT_EQ(exported({":day"}),
            (L{"2024-03-05T13:00:00+01:00 current", "2024-03-05T09:00:00+01:00 recent"}));
  // The month reaches back to the 2nd, which the week did not. The running entry drops out for
  // lack of the tag, and the archived "work" of the 4th because of the period.
  EXPECT_EQ(exported({":month", "+work"}),
            (L{"2024-03-05T09:00:00+01:00 recent", "2024-03-02T09:00:00+01:00 recent"}));
  // A running entry belongs to the period of its start: a range that ended
  // before it began does not hold it, as kavo list's would.
  EXPECT_EQ(exported({"20231101-20231231"}), (L{"2023-12-01T09:00:00+01:00 recent"}));
  // With --all a period no longer shuts out the archive, so the entry of the 4th joins the list.
  EXPECT_EQ(exported({"--all", ":year", "+work"}),
            (L{"2024-03-05T09:00:00+01:00 recent", "2024-03-04T09:00:00+01:00 archive",
               "2024-03-02T09:00:00+01:00 recent"}));
  // The archive: list's word or the option, with or without a period.
  EXPECT_EQ(exported({"arch", ":week"}), (L{"2024-03-04T09:00:00+01:00 archive"}));
  // Without a period the whole archive is listed, January included.
  EXPECT_EQ(exported({"--archive"}),
            (L{"2024-03-04T09:00:00+01:00 archive", "2024-01-10T09:00:00+01:00 archive"}));
  // A tag is not a period: with a tag alone the archive is searched as well, just as without any
  // words.
  EXPECT_EQ(exported({"+work"}),
            (L{"2024-03-05T09:00:00+01:00 recent", "2024-03-04T09:00:00+01:00 archive",
               "2024-03-02T09:00:00+01:00 recent"}));
  // A range whose first piece is empty starts with "-", and is still a
  // selection word, not an option.
  EXPECT_EQ(exported({"--archive", "-20240201"}), (L{"2024-01-10T09:00:00+01:00 archive"}));
}

TEST_F(ExportTest, CsvQuotesAsRfc4180AndRoundsHoursAsListDoes) {
  // The step is set through kavo's own config command, so the test also shows that the export
  // reads the stored setting.
  runOk({"config", "roundto=15m"});
  running(at(2024, 3, 5, 13, 0), {"run"});
  // 52m30s lies exactly halfway between 45 and 60 minutes and rounds up to 1.00 hours. The tags
  // hold a comma, quotes with a space, and a letter outside ASCII.
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 9, 52, 30), {"a,b", "say \"hi\"", "ü"});
  // 7m29s is one second short of half a step, so the hours fall to 0.00 while the seconds stay
  // 449. The entry has no tags and keeps its +05:30 offset in the output.
  finished(Text("2024-03-04T09:00:00+05:30"), Text("2024-03-04T09:07:29+05:30"));
  const ToolRun r = exportRun({"--format", "csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The comma and quotes in the tags put the whole field in quotes, with inner quotes doubled. The
  // backslash marks the space inside a tag, as opposed to the spaces between tags. The running
  // entry has an empty end, yet counts 3600 seconds from 13:00 to the present.
  EXPECT_EQ(r.out,
            "start,end,tags,seconds,hours,category,uuid\r\n"
            "2024-03-05T13:00:00+01:00,,run,3600,1.00,current," +
                storedUUIDs(timeentries::TypeCurrent)[0] +
                "\r\n"
                "2024-03-05T09:00:00+01:00,2024-03-05T09:52:30+01:00,\"a,b say\\ \"\"hi\"\" ü\","
                "3150,1.00,recent," +
                storedUUIDs(timeentries::TypeRecent)[0] +
                "\r\n"
                "2024-03-04T09:00:00+05:30,2024-03-04T09:07:29+05:30,,449,0.00,recent," +
                storedUUIDs(timeentries::TypeRecent)[1] + "\r\n");
}

TEST_F(ExportTest, IcalHasOneEventPerFinishedEntryInUtcEscapedAndFolded) {
  running(at(2024, 3, 5, 13, 0), {"run"});
  // "SUMMARY:work " and 61 letters fill 74 octets: the two octets of "ü"
  // would cross the 75-octet limit, so the line folds before it.
  const std::string longTag = std::string(61, 'x') + "üy";
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"work", longTag, "a;b\\c,d"});
  // An entry without tags gets the summary "(no tag)" and no CATEGORIES line.
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 9, 30));
  const ToolRun r = exportRun({"--format", "ical"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto uuids = storedUUIDs(timeentries::TypeRecent);
  // The running entry leaves no event. Times are in UTC, so 09:00 in Berlin becomes 080000Z and
  // the present, 14:00, becomes the stamp 130000Z. "CATEGORIES:work," takes 16 octets, so 59 of
  // the 61 letters fill the line to exactly 75; the other two follow the space that opens the next
  // line.
  EXPECT_EQ(r.out,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kavo//kavo-export//EN\r\n"
            "BEGIN:VEVENT\r\nUID:" +
                uuids[0] +
                "\r\nDTSTAMP:20240305T130000Z\r\nDTSTART:20240305T080000Z\r\n"
                "DTEND:20240305T090000Z\r\n"
                "SUMMARY:work " +
                std::string(61, 'x') +
                "\r\n üy a\\;b\\\\c\\,d\r\n"
                "CATEGORIES:work," +
                std::string(59, 'x') +
                "\r\n xxüy,a\\;b\\\\c\\,d\r\n"
                "END:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:" +
                uuids[1] +
                "\r\nDTSTAMP:20240305T130000Z\r\nDTSTART:20240304T080000Z\r\n"
                "DTEND:20240304T083000Z\r\nSUMMARY:(no tag)\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
}

// TEXT holds no control characters but the tab (a line break is escaped):
// a tag's terminal escapes are dropped from the calendar, and JSON keeps
// them in its own escaped form.
TEST_F(ExportTest, ControlCharactersLeaveIcalAndStayEscapedInJson) {
  // Three tags: one with a terminal escape sequence, one that mixes a tab with a carriage return,
  // DEL and another control character, and one with a line break.
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0),
           {"\x1b]52;c;aGk=\x07"
            "clip",
            "a\tb\rc\x7f\x01"
            "d",
            "two\nlines"});
  const ToolRun ical = exportRun({"--format", "ical"});
  ASSERT_EQ(ical.code, 0) << ical.err;
  // ESC, BEL, the carriage return, DEL and \x01 are gone and the tab stays. The line break is
  // written as a backslash and n, and the semicolons get a backslash as TEXT requires.
  EXPECT_NE(ical.out.find("SUMMARY:]52\\;c\\;aGk=clip a\tbcd two\\nlines\r\n"), std::string::npos)
      << ical.out;
  const ToolRun asJson = exportRun({});
  EXPECT_NE(asJson.out.find("\"\\u001b]52;c;aGk=\\u0007clip\""), std::string::npos) << asJson.out;
}

TEST_F(ExportTest, IcalSaysWhenTheSelectionHoldsNoEvent) {
  running(at(2024, 3, 5, 13, 0), {"run"});
  // Both periods hold the running entry, so the selection is not empty; it only has nothing that
  // can become an event.
  for (const char* selection : {":day", ":year"}) {
    SCOPED_TRACE(selection);
    const ToolRun r = exportRun({"--format", "ical", selection});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kavo//kavo-export//EN\r\n"
              "END:VCALENDAR\r\n");
    // The notice is no failure: the exit code stays 0 and a calendar without events is still
    // written.
    EXPECT_EQ(r.err,
              "kavo-export: the selection holds no finished entry: the calendar has no event\n");
  }
  // One finished entry is enough to silence the notice, even with the running one still selected.
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0));
  EXPECT_EQ(exportRun({"--format", "ical"}).err, "");
}

TEST_F(ExportTest, JsonGivesTheSecondsOfEachFinishedEntry) {
  running(at(2024, 3, 5, 13, 0), {"run"});
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0, 30), {"work"});
  // 09:00 at +05:30 is 03:30 UTC, 08:00 at +01:00 is 07:00 UTC.
  finished(Text("2024-03-04T09:00:00+05:30"), Text("2024-03-04T08:00:00+01:00"));
  const json parsed = json::parse(exportRun({}).out);
  ASSERT_EQ(parsed.size(), 3u);
  // A running entry has no length yet, so the value is null and not a count up to the present,
  // unlike in CSV.
  EXPECT_TRUE(parsed[0]["seconds"].is_null());
  EXPECT_EQ(parsed[1]["seconds"], 3630);
  // From 03:30 to 07:00 UTC is three and a half hours. Subtracting the clock times without their
  // offsets would give minus one hour.
  EXPECT_EQ(parsed[2]["seconds"], 3 * 3600 + 30 * 60);
}

TEST_F(ExportTest, TimewarriorWarnsOnceOfOverlapsAndExtraRunningTimers) {
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 12, 0), {"a"});
  finished(at(2024, 3, 4, 10, 0), at(2024, 3, 4, 11, 0), {"b"});   // inside a
  finished(at(2024, 3, 4, 11, 30), at(2024, 3, 4, 13, 0), {"c"});  // across a's end
  finished(at(2024, 3, 4, 13, 0), at(2024, 3, 4, 14, 0), {"d"});   // after c: no overlap
  // Only b and c count, as both begin before a ends at 12:00. d begins at 13:00, the very moment c
  // ends, and touching is not overlapping.
  const ToolRun alone = exportRun({"--format", "timewarrior"});
  EXPECT_EQ(alone.err,
            "kavo-export: Timewarrior holds one entry at a time: 2 entries begin before an earlier "
            "one ends, 0 more timers run beside the first; written as kavo holds them, "
            "Timewarrior's totals will differ\n");
  // r2 starts while r1 is still running, so it adds to both numbers: a third overlap and one extra
  // timer.
  running(at(2024, 3, 5, 12, 0), {"r1"});
  running(at(2024, 3, 5, 13, 0), {"r2"});
  const ToolRun r = exportRun({"--format", "timewarrior"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err,
            "kavo-export: Timewarrior holds one entry at a time: 3 entries begin before an earlier "
            "one ends, 1 more timer runs beside the first; written as kavo holds them, "
            "Timewarrior's totals will differ\n");
  // Every entry is written all the same.
  EXPECT_EQ(json::parse(r.out).size(), 6u);
  // Conflicts are looked for within the selection, and d alone has nothing to clash with.
  EXPECT_EQ(exportRun({"--format", "timewarrior", "+d"}).err, "");
}

TEST_F(ExportTest, ATagThatIsNotUtf8IsReplacedAndReported) {
  // E9 opens a three-byte sequence in UTF-8, but nothing follows it here, so it is a stray byte.
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"caf\xE9", "ok"});
  const ToolRun r = exportRun({});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err,
            "kavo-export: the entry starting 2024-03-05T09:00:00+01:00 has a text that is not "
            "UTF-8; written with U+FFFD in its place\n");
  const json parsed = json::parse(r.out);
  // EF BF BD is U+FFFD in UTF-8. The one stray byte gives one replacement, and the tag beside it
  // is unchanged.
  EXPECT_EQ(parsed[0]["tags"], (json{"caf\xEF\xBF\xBD", "ok"}));
}

TEST_F(ExportTest, OutputFileHoldsTheExportAndOnlyItsOwner) {
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"work"});
  const std::string file = homeFile("backup.json");
  const ToolRun r = exportRun({"--output", file});
  EXPECT_EQ(r.code, 0) << r.err;
  // With --output nothing goes to standard output, not even a confirmation.
  EXPECT_EQ(r.out, "");
  // The file matches, byte for byte, what the same export prints without the option.
  EXPECT_EQ(platform::ReadFile(file).value, exportRun({}).out);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask leaves the permission bits alone, since st_mode also carries the file type.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExportTest, ErrorsGiveOneLineAndExitCodeOne) {
  // Both cases fail before any entry is stored or needed: the first on the format name, the second
  // in the option parser.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--format", "pdf"}, "kavo-export: unknown format \"pdf\" (json, csv, ical, timewarrior)\n"},
      {{"--archive", "--all"}, "kavo-export: --archive excludes --all\n"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolRun r = exportRun(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
  }
  // The file is written beside its place and renamed over it: the reason
  // names that temporary file.
  storeHistory();
  // The directories do not exist and are not created, so opening the file must fail.
  const std::string nowhere = homeFile("no/such/dir/x.json");
  const ToolRun r = exportRun({"--output", nowhere});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("kavo-export: cannot write " + nowhere + ": open ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(": no such file or directory\n")) << r.err;
  // Exactly one line break means that the failure is told in a single line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  // Help is a normal result: it goes to standard output with code 0.
  const ToolRun help = exportRun({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: kavo-export [OPTIONS] [selection...]"), std::string::npos);
}

}  // namespace
}  // namespace kavo::tools
