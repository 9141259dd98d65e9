// kavo delete and kavo archive, end to end. The clock stands at Tuesday
// 2024-03-05 14:00 in Europe/Berlin.

#include <string>
#include <vector>

#include "store/db.h"
#include "tests/report_fixture.h"

namespace kavo::testing {
namespace {

using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

class DeleteTest : public ReportTest {
 protected:
  // One entry of each category and a second archived one: @0 running,
  // @1 finished, @2 and @3 archived.
  void storeOneOfEach() {
    running(at(2024, 3, 5, 13, 0), {"run"});
    finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"fin"});
    archived(at(2024, 2, 2, 9, 0), at(2024, 2, 2, 10, 0), {"new"});
    archived(at(2024, 2, 1, 9, 0), at(2024, 2, 1, 10, 0), {"old"});
  }
};

TEST_F(DeleteTest, NumbersCountAcrossCategories) {
  storeOneOfEach();
  EXPECT_EQ(
      run({"delete", "@2"}),
      (Outcome{0, "Deleted Time Entry: 2024/02/02 09:00:00 - 2024/02/02 10:00:00 [ new ]\n"}));
  EXPECT_EQ(stored(TypeArchive),
            Lines{"2024-02-01T09:00:00+01:00 - 2024-02-01T10:00:00+01:00 [ old ]"});
  EXPECT_EQ(stored(TypeRecent).size(), 1u);

  // remove is the same operation; later arguments are ignored.
  EXPECT_EQ(run({"remove", "@0", "+x"}),
            (Outcome{0, "Deleted Time Entry: 13:00 - **:** [ run ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{});
  EXPECT_EQ(run({"delete", "@0"}), (Outcome{0, "Deleted Time Entry: 09:00 - 10:00 [ fin ]\n"}));
  EXPECT_EQ(stored(TypeRecent), Lines{});
  EXPECT_EQ(stored(TypeArchive).size(), 1u);
}

TEST_F(DeleteTest, DeletesFromTheCategoryTheNumberNamed) {
  // The same start in "recent" and in "archive": @1 is the archived one,
  // and only it may go.
  finished(at(2024, 3, 1, 9, 0), at(2024, 3, 1, 10, 0), {"kept"});
  archived(at(2024, 3, 1, 9, 0), at(2024, 3, 1, 11, 0), {"gone"});
  EXPECT_EQ(
      run({"delete", "@1"}),
      (Outcome{0, "Deleted Time Entry: 2024/03/01 09:00:00 - 2024/03/01 11:00:00 [ gone ]\n"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-01T09:00:00+01:00 - 2024-03-01T10:00:00+01:00 [ kept ]"});
  EXPECT_EQ(stored(TypeArchive), Lines{});
}

TEST_F(DeleteTest, BadReferencesChangeNothing) {
  storeOneOfEach();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"delete"}, "Couldn't determine which timer(s) to delete\n"},
      {{"delete", "2"}, "Couldn't determine which timer(s) to delete\n"},
      {{"delete", ""}, "Couldn't determine which timer(s) to delete\n"},
      {{"delete", "+x", "@0"}, "Couldn't determine which timer(s) to delete\n"},
      {{"delete", "@two"}, "Error parsing timer id: parsing \"two\": not a decimal integer\n"},
      {{"delete", "@"}, "Error parsing timer id: parsing \"\": not a decimal integer\n"},
      {{"delete", "@99999999999999999999"},
       "Error parsing timer id: parsing \"99999999999999999999\": out of range\n"},
      {{"delete", "@4"}, "Unable to find timer with id: 4\n"},
      {{"delete", "@-1"}, "Unable to find timer with id: -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), (Outcome{1, c.out}));
  }
  EXPECT_EQ(stored(timeentries::TypeAll).size(), 4u);
}

TEST_F(DeleteTest, AnEntryTheStoreCannotRemoveIsNamedByCategoryAndUuid) {
  // A bucket whose stored start differs from its name (a file written by
  // something else): the entry is listed and numbered, but its start text
  // finds no bucket to delete.
  run({"help"});  // the first run makes the database files
  {
    auto db = store::DB::Open(configDir() + "/kavo.db", 0600, nullptr);
    ASSERT_TRUE(db.ok()) << db.err.message();
    const store::BucketPath entry = {"recent", "2024-03-05T09:00:00+01:00"};
    ASSERT_TRUE(db.value->SetValue(entry, "uuid", "odd-uuid").ok());
    ASSERT_TRUE(db.value->SetValue(entry, "start", "2024-03-05T08:00:00+01:00").ok());
    ASSERT_TRUE(db.value->SetValue(entry, "end", "2024-03-05T10:00:00+01:00").ok());
  }
  EXPECT_EQ(run({"delete", "@0"}), (Outcome{1, "Error removing entry recent.odd-uuid\n"}));
  EXPECT_EQ(stored(TypeRecent).size(), 1u);
}

class ArchiveTest : public ReportTest {};

TEST_F(ArchiveTest, MovesWhatEndedBeforeTheDate) {
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0));
  finished(at(2024, 2, 29, 22, 0), at(2024, 3, 1, 0, 0));  // ends at the date: stays
  finished(at(2024, 2, 29, 9, 0), at(2024, 2, 29, 10, 0), {"b"});
  finished(at(2024, 2, 28, 9, 0), at(2024, 2, 28, 10, 0), {"a"});
  // The date is read whole, not split at its dashes.
  EXPECT_EQ(run({"archive", "2024-03-01"}),
            (Outcome{0, "Archive all timers before 2024-03-01 00:00:00 +0100 CET ..Done\n"}));
  EXPECT_EQ(stored(TypeArchive),
            (Lines{"2024-02-29T09:00:00+01:00 - 2024-02-29T10:00:00+01:00 [ b ]",
                   "2024-02-28T09:00:00+01:00 - 2024-02-28T10:00:00+01:00 [ a ]"}));
  EXPECT_EQ(stored(TypeRecent), (Lines{"2024-03-04T09:00:00+01:00 - 2024-03-04T10:00:00+01:00",
                                       "2024-02-29T22:00:00+01:00 - 2024-03-01T00:00:00+01:00"}));
}

TEST_F(ArchiveTest, ARunningEntryFailsAloneAndStaysRunning) {
  const std::string uuid = running(at(2024, 2, 28, 8, 0));
  finished(at(2024, 2, 28, 9, 0), at(2024, 2, 28, 10, 0));
  EXPECT_EQ(run({"archive", "2024-03-01"}),
            (Outcome{1,
                     "Archive all timers before 2024-03-01 00:00:00 +0100 CET .Error archiving "
                     "entry (" +
                         uuid + ")Couldn't find timer to remove in the given bucket.Done\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-02-28T08:00:00+01:00 Running"});
  EXPECT_EQ(stored(TypeArchive), Lines{"2024-02-28T09:00:00+01:00 - 2024-02-28T10:00:00+01:00"});
}

TEST_F(ArchiveTest, TagsSelectWhateverTheDate) {
  const std::string uuid = running(at(2024, 3, 5, 13, 0), {"work"});
  finished(at(2024, 3, 5, 9, 0), at(2024, 3, 5, 10, 0), {"work", "meeting"});
  finished(at(2024, 3, 5, 10, 0), at(2024, 3, 5, 11, 0), {"work"});
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0), {"home"});
  // A first argument that is no time leaves the tags to decide.
  EXPECT_EQ(run({"archive", "nonsense", "+work", "+meeting"}),
            (Outcome{0, "Archive all timers with tags [work meeting].Done\n"}));
  EXPECT_EQ(run({"archive", "+work"}),
            (Outcome{1, "Archive all timers with tags [work].Error archiving entry (" + uuid +
                            ")Couldn't find timer to remove in the given bucket.Done\n"}));
  EXPECT_EQ(stored(TypeArchive),
            (Lines{"2024-03-05T10:00:00+01:00 - 2024-03-05T11:00:00+01:00 [ work ]",
                   "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ work meeting ]"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-04T09:00:00+01:00 - 2024-03-04T10:00:00+01:00 [ home ]"});
}

TEST_F(ArchiveTest, DateAndTagsTogether) {
  finished(at(2024, 2, 1, 9, 0), at(2024, 2, 1, 10, 0), {"work"});
  finished(at(2024, 2, 2, 9, 0), at(2024, 2, 2, 10, 0), {"home"});
  finished(at(2024, 3, 4, 9, 0), at(2024, 3, 4, 10, 0), {"work"});
  EXPECT_EQ(run({"archive", "+work", "20240301", "later", "+"}),
            (Outcome{0,
                     "Archive all timers before 2024-03-01 00:00:00 +0100 CET with tags [work ]"
                     "Done\n"}));
  // The empty tag is on no entry, so nothing was selected; without it:
  EXPECT_EQ(run({"archive", "+work", "20240301"}),
            (Outcome{0,
                     "Archive all timers before 2024-03-01 00:00:00 +0100 CET with tags "
                     "[work].Done\n"}));
  EXPECT_EQ(stored(TypeArchive),
            Lines{"2024-02-01T09:00:00+01:00 - 2024-02-01T10:00:00+01:00 [ work ]"});
}

TEST_F(ArchiveTest, NothingSelectedStillReports) {
  EXPECT_EQ(run({"archive", "2024-03-01"}),
            (Outcome{0, "Archive all timers before 2024-03-01 00:00:00 +0100 CET Done\n"}));
  EXPECT_EQ(run({"archive", "+none"}), (Outcome{0, "Archive all timers with tags [none]Done\n"}));
}

TEST_F(ArchiveTest, TheDateShowsItsZoneNameOrItsOffsetOnceMore) {
  struct Case {
    std::string date;
    std::string shown;
  };
  // A date is read at today's offset. It keeps the local zone, and its
  // name, only where the local zone has that offset on that date; a time
  // without a date is read on 1 January of year 0 (local mean time then)
  // and moved to today with its offset.
  const Case cases[] = {
      {"2024-03-01", "2024-03-01 00:00:00 +0100 CET"},
      {"2024-07-01", "2024-07-01 00:00:00 +0100 +0100"},
      {"17:00", "2024-03-05 17:00:00 +0100 +0100"},
      {"0000-01-01", "2024-03-05 00:00:00 +0100 +0100"},
      {"Mar  1 10:00:00", "0000-03-01 10:00:00 +0100 +0100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(run({"archive", c.date}),
              (Outcome{0, "Archive all timers before " + c.shown + " Done\n"}));
  }
}

TEST_F(ArchiveTest, NeedsADateOrATag) {
  finished(at(2024, 2, 1, 9, 0), at(2024, 2, 1, 10, 0));
  EXPECT_EQ(run({"archive"}), (Outcome{1, "Nothing to do\n"}));
  EXPECT_EQ(run({"archive", "nonsense"}), (Outcome{1, "Couldn't figure out what to archive\n"}));
  EXPECT_EQ(run({"archive", ""}), (Outcome{1, "Couldn't figure out what to archive\n"}));
  EXPECT_EQ(stored(TypeArchive), Lines{});
}

}  // namespace
}  // namespace kavo::testing
