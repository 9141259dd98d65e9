/*
 * Pins down how entries are stored, read back, cached and moved between the main file and the
 * archive. A saved entry becomes a bucket named by its start text, under current while it runs and
 * under recent once it has an end; loads then gather these buckets by selector. Many tests go
 * around kdb with a raw handle, to look at the stored keys or to plant entries that kdb would not
 * write itself. Such a handle is let go before kdb uses the same file again. Since kdb keeps what
 * it has loaded, a test that must see the files afresh calls reopen() or picks a selector not
 * loaded yet.
 */
#include "timeentries/model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/kv/tx.h"
#include "store/testing/counting_file_system.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using testing::At;
using testing::Entry;
using testing::KavoDBTest;
using testing::Tags;
using testing::UUIDs;
using Names = std::vector<std::string>;

// Combined selectors and numbers out of range share one text, and that text ends up in the
// "Invalid database type" errors.
TEST(TypeToStringTest, NamesTheThreeCategoriesOnly) {
  EXPECT_EQ(TypeToString(TypeCurrent), "current");
  EXPECT_EQ(TypeToString(TypeRecent), "recent");
  EXPECT_EQ(TypeToString(TypeArchive), "archive");
  for (int other : {0, TypeNoArchive, 5, 6, TypeAll, 8, -1}) {
    EXPECT_EQ(TypeToString(other), "unknown") << other;
  }
}

TEST_F(KavoDBTest, LoadDatabaseMakesBothFilesWithTheirBuckets) {
  EXPECT_EQ(kdb->Path(), dir.path() + "/");
  EXPECT_EQ(kdb->Filename(), "kavo.db");
  EXPECT_EQ(kdb->Arch(), "kavoarch.db");
  // The archive's category is last, so a walk in this order works on the main file before the
  // archive, which is also the order in which the two files are taken.
  EXPECT_EQ(kdb->AllTypes, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(out.str(), "");
  auto main = raw("kavo.db");
  for (const char* bucket : {"settings", "current", "recent"}) {
    auto listed = main->GetBucketList({bucket});
    // An empty bucket lists without error while a missing one fails, so both checks are needed to
    // show that the bucket exists and is empty.
    EXPECT_TRUE(listed.ok()) << bucket << ": " << listed.err.message();
    EXPECT_TRUE(listed.value.empty()) << bucket;
  }
  // Each category lives in one file only; asking the other file for it is an error, not an empty
  // list.
  EXPECT_FALSE(main->GetBucketList({"archive"}).ok());
  auto archive = raw("kavoarch.db");
  EXPECT_TRUE(archive->GetBucketList({"archive"}).ok());
  EXPECT_FALSE(archive->GetBucketList({"current"}).ok());
  // Time records are private to their owner.
  for (const char* name : {"kavo.db", "kavoarch.db"}) {
    const auto perms = std::filesystem::status(dir.File(name)).permissions();
    // The mask keeps the nine read, write and execute bits, so the comparison demands exactly 0600
    // and ignores set-id and sticky bits.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
  }
}

TEST_F(KavoDBTest, LoadDatabaseWithOrWithoutTheSlashUsesTheSameFilesAndKeepsEntries) {
  // Saved before the files are opened again, so that an opening which emptied or replaced the
  // buckets would be noticed.
  save(Entry("u1", At(9, 0), Time::Zero(), {"work"}));
  for (const std::string& d : {dir.path(), dir.path() + "/"}) {
    auto again = LoadDatabase(d, "kavo.db", "kavoarch.db", out);
    ASSERT_TRUE(again.ok()) << again.err.message();
    EXPECT_EQ(again.value->Path(), dir.path() + "/");
    EXPECT_EQ(UUIDs(again.value->LoadTimeEntryCollection(TypeCurrent)), Names{"u1"});
  }
  // Covers the fixture's own opening and both repeated ones: success prints nothing.
  EXPECT_EQ(out.str(), "");
}

TEST_F(KavoDBTest, LoadDatabasePrintsItsErrorAsOneLine) {
  std::ostringstream lines;
  auto missing = LoadDatabase(dir.File("no/such"), "kavo.db", "kavoarch.db", lines);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.value, nullptr);
  EXPECT_FALSE(missing.err.message().empty());
  // The whole output is compared, so a second line, a prefix or a missing line end would fail
  // here.
  EXPECT_EQ(lines.str(), missing.err.message() + "\n");

  std::ostringstream lines3;
  auto empty = LoadDatabase("", "kavo.db", "kavoarch.db", lines3);
  EXPECT_EQ(empty.err.message(), "No database directory given");
  EXPECT_EQ(lines3.str(), "No database directory given\n");

  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // LoadDatabase opens it.
  std::ofstream(dir.File("text.db")) << std::string(9000, 'x');
  std::ostringstream lines2;
  // The main file is a good database here, so the error has to come from opening the second one.
  auto bad = LoadDatabase(dir.path(), "kavo.db", "text.db", lines2);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(lines2.str(), bad.err.message() + "\n");
}

TEST_F(KavoDBTest, EntryBucketLayout) {
  save(Entry("u-run", At(9, 7), Time::Zero(), {"work", "call"}));
  save(Entry("u-done", At(8, 0), At(8, 30)));
  auto main = raw("kavo.db");
  // An entry's path is its category, then its start text; the same text is stored again under the
  // start key.
  const store::BucketPath running{"current", "2024-03-05T09:07:00+01:00"};
  EXPECT_EQ(main->GetValue(running, "uuid").value, "u-run");
  EXPECT_EQ(main->GetValue(running, "start").value, "2024-03-05T09:07:00+01:00");
  // A running entry does have an end key: it holds the zero time, and reading that back is what
  // makes IsRunning() true below.
  EXPECT_EQ(main->GetValue(running, "end").value, "0001-01-01T00:00:00Z");
  // Keys and nested buckets are listed apart, so tags shows up in the bucket list and not among
  // the keys.
  EXPECT_EQ(main->GetKeyList(running).value, (Names{"end", "start", "uuid"}));
  EXPECT_EQ(main->GetBucketList(running).value, Names{"tags"});
  store::BucketPath tags = running;
  tags.push_back("tags");
  EXPECT_EQ(main->GetKeyList(tags).value, (Names{"0", "1"}));
  EXPECT_EQ(main->GetValue(tags, "1").value, "call");

  const store::BucketPath finished{"recent", "2024-03-05T08:00:00+01:00"};
  EXPECT_EQ(main->GetValue(finished, "end").value, "2024-03-05T08:30:00+01:00");
  EXPECT_TRUE(main->GetBucketList(finished).value.empty());  // no tags, no bucket
  main.reset();

  reopen();
  TimeEntry* back = kdb->LoadTimeEntryCollection(TypeCurrent).Get(0);
  // The pointer is used right below, so a missing entry has to stop the test here.
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsRunning());
  EXPECT_EQ(back->GetStart(), At(9, 7));
  // The text carries only the offset +01:00, yet reading gives the local zone back and not a fixed
  // one.
  EXPECT_TRUE(back->GetStart().zone().isLocal());
}

TEST_F(KavoDBTest, StartTextIsInTheStartsOwnZoneWithoutFractions) {
  // The instant is 07:57:03.75Z. Five hours back that is 02:57:03 in the start's own zone, and the
  // 750000000 nanoseconds are dropped from the name and from what is read back.
  Time start = Time::FromUnix(1709625423, 750000000, platform::Zone::Fixed(-5 * 3600));
  save(Entry("u", start, Time::Zero()));
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{"2024-03-05T02:57:03-05:00"});
  auto back = kdb->dbGetTimeEntry(TypeCurrent, "2024-03-05T02:57:03-05:00");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value.GetStart().unixSeconds(), 1709625423);
  EXPECT_EQ(back.value.GetStart().offset(), -5 * 3600);
}

// Keys 10 and 11 sort between 1 and 2 as bytes; the tags still come back
// in the order they were saved, read one by one or with the whole category.
TEST_F(KavoDBTest, TwelveTagsComeBackInTheOrderSaved) {
  Tags tags;
  // Twelve one-letter tags, a to l, bring the keys up to 11. Taken in key order they would come
  // back as a, b, k, l, c and so on.
  for (char c = 'a'; c <= 'l'; ++c) tags.emplace_back(1, c);
  save(Entry("u", At(9, 0), At(10, 0), tags));
  auto back = kdb->dbGetTimeEntry(TypeRecent, "2024-03-05T09:00:00+01:00");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value.GetTags()->List(), tags);
  const TimeEntryCollection& recent = kdb->LoadTimeEntryCollection(TypeRecent);
  ASSERT_EQ(recent.Length(), 1);
  EXPECT_EQ(recent.Get(0)->GetTags()->List(), tags);
}

TEST_F(KavoDBTest, CollectionsPerSelector) {
  save(Entry("run-9", At(9, 0), Time::Zero()));
  save(Entry("run-11", At(11, 0), Time::Zero()));
  save(Entry("done-8", At(8, 0), At(8, 30)));
  save(Entry("done-10", At(10, 0), At(10, 30)));
  save(Entry("done-4th", At(7, 0, 4), At(8, 0, 4)));
  // Archiving takes the entry out of recent as well as adding it to the archive, so below it is
  // listed for TypeArchive and TypeAll but not for TypeRecent.
  ASSERT_TRUE(kdb->ArchiveTimeEntry(Entry("done-4th", At(7, 0, 4), At(8, 0, 4))).ok());

  struct Case {
    int selector;
    Names uuids;
  };
  // Inside a category the latest start comes first, but categories are not merged by time: run-9
  // stands before done-10 although it started an hour earlier. Selectors 5, 6 and 0 give an empty
  // collection, not an error.
  const Case cases[] = {
      {TypeCurrent, {"run-11", "run-9"}},
      {TypeRecent, {"done-10", "done-8"}},
      {TypeArchive, {"done-4th"}},
      {TypeNoArchive, {"run-11", "run-9", "done-10", "done-8"}},
      {TypeAll, {"run-11", "run-9", "done-10", "done-8", "done-4th"}},
      {5, {}},
      {6, {}},
      {0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UUIDs(kdb->LoadTimeEntryCollection(c.selector)), c.uuids) << c.selector;
    // The cached load and the direct read have to agree on both the choice of entries and their
    // order.
    EXPECT_EQ(UUIDs(kdb->dbGetAllTimeEntries(c.selector)), c.uuids) << c.selector;
  }
}

TEST_F(KavoDBTest, StoreErrorsOfASaveComeThroughUnchanged) {
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  reopen(&options);
  // With 0, writes fail before a single commit has gone through; -1 further down ends the
  // injection.
  fs.FailWritesAfterCommits(0);
  EXPECT_EQ(kdb->SaveTimeEntry(Entry("u", At(9, 0), At(10, 0), {"a"})).message(),
            "write: injected failure");
  fs.FailWritesAfterCommits(-1);
  // A failed save has to let go of its files like a successful one.
  EXPECT_FALSE(kdb->HoldsFiles());
  // Not even an entry bucket is left behind: uuid, times and tags are stored together or not at
  // all.
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{});
}

TEST_F(KavoDBTest, UnreadableEntriesAreLeftOutOfLoads) {
  save(Entry("good", At(9, 0), At(10, 0)));
  auto main = raw("kavo.db");
  // This bucket has a uuid but no start, and the next one a start that does not parse. Each costs
  // only its own entry; the rest of the category still loads.
  ASSERT_TRUE(main->SetValue({"recent", "2024-03-05T11:00:00+01:00"}, "uuid", "no-start").ok());
  ASSERT_TRUE(main->SetValue({"recent", "zzz"}, "uuid", "bad").ok());
  ASSERT_TRUE(main->SetValue({"recent", "zzz"}, "start", "garbage").ok());
  // A plain key right in the category bucket, where entries are buckets, must not be taken for an
  // entry.
  ASSERT_TRUE(main->SetValue({"recent"}, "plain", "not an entry").ok());
  main.reset();
  EXPECT_EQ(UUIDs(kdb->LoadTimeEntryCollection(TypeRecent)), Names{"good"});
}

TEST_F(KavoDBTest, TheCacheIsNeverRefreshed) {
  save(Entry("a", At(9, 0), Time::Zero()));
  TimeEntryCollection& first = kdb->LoadTimeEntryCollection(TypeCurrent);
  // This goes to the file only. The collection already loaded for TypeCurrent does not learn of
  // it.
  save(Entry("b", At(10, 0), Time::Zero()));
  TimeEntryCollection& second = kdb->LoadTimeEntryCollection(TypeCurrent);
  // The same address, not just equal content: references handed out earlier stay in use for as
  // long as kdb lives.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(UUIDs(second), Names{"a"});
  // Changes made to cached elements are seen by later loads of the selector.
  first.Get(0)->SetEnd(At(9, 30));
  // SetEnd changed the shared element in memory; no save took place.
  EXPECT_FALSE(kdb->LoadTimeEntryCollection(TypeCurrent).Get(0)->IsRunning());
  // Other selectors get their own collections, loaded now.
  TimeEntryCollection& noArchive = kdb->LoadTimeEntryCollection(TypeNoArchive);
  // Each selector has a cache entry of its own, even where the selected categories overlap.
  EXPECT_NE(&noArchive, &first);
  EXPECT_EQ(UUIDs(noArchive), (Names{"b", "a"}));
}

TEST_F(KavoDBTest, LatestEntryIsTheGreatestStartInRecent) {
  save(Entry("run", At(12, 0), Time::Zero()));
  // The running entry starts latest of all but lies under current, which is not searched.
  auto none = kdb->GetLatestTimeEntry();
  EXPECT_EQ(none.err.message(), "No recent time entries found");

  save(Entry("early", At(8, 0), At(9, 0), {"x"}));
  save(Entry("late", At(10, 0), At(11, 0), {"work", "call"}));
  // Saved last and with the latest time of day, but on the day before. Going by insertion order or
  // by clock time alone would wrongly pick it.
  save(Entry("yesterday", At(23, 0, 4), At(23, 30, 4)));
  auto latest = kdb->GetLatestTimeEntry();
  ASSERT_TRUE(latest.ok()) << latest.err.message();
  EXPECT_EQ(latest.value.GetUUID(), "late");
  // The result is the whole entry with its tags, not just its times.
  EXPECT_EQ(latest.value.GetTags()->List(), (Tags{"work", "call"}));
}

TEST_F(KavoDBTest, LatestEntryReportsAMissingRecentBucket) {
  // Removing a top-level bucket needs the store itself.
  {
    // Possible while kdb exists because kdb holds its files only during an operation.
    auto opened = store::kv::DB::Open(dir.File("kavo.db"), 0600);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(
        opened.value->Update([](store::kv::Tx& tx) { return tx.DeleteBucket("recent"); }).ok());
    // Closed before the call below, in which kdb opens the same file itself.
    ASSERT_TRUE(opened.value->Close().ok());
  }
  // The kdb made earlier reports the missing bucket and does not put it back.
  EXPECT_EQ(kdb->GetLatestTimeEntry().err.message(), "Couldn't find bucket recent");
}

TEST_F(KavoDBTest, ReadingErrors) {
  auto main = raw("kavo.db");
  const store::BucketPath noStart{"recent", "2024-03-05T09:00:00+01:00"};
  // Setting a value also makes the buckets on its path, so this one call plants an entry bucket
  // with nothing but a uuid.
  ASSERT_TRUE(main->SetValue(noStart, "uuid", "u").ok());
  const store::BucketPath badEnd{"recent", "2024-03-05T10:00:00+01:00"};
  ASSERT_TRUE(main->SetValue(badEnd, "uuid", "u").ok());
  ASSERT_TRUE(main->SetValue(badEnd, "start", "2024-03-05T10:00:00+01:00").ok());
  ASSERT_TRUE(main->SetValue(badEnd, "end", "soon").ok());
  const store::BucketPath noUUID{"recent", "2024-03-05T11:00:00+01:00"};
  ASSERT_TRUE(main->SetValue(noUUID, "start", "2024-03-05T11:00:00+01:00").ok());
  ASSERT_TRUE(main->SetValue(noUUID, "end", "2024-03-05T12:00:00+01:00").ok());
  main.reset();

  struct Case {
    int selector;
    std::string start, error;
  };
  // The parts are read in the order uuid, start, end, and the first that fails names the error.
  // With no bucket at all the uuid read already fails, hence the first row; at 09:00 the uuid is
  // there and the start is not. TypeAll searches the categories and has a message of its own when
  // none has the entry. TypeNoArchive and 5 are refused, although TypeNoArchive is fine for
  // loading a collection.
  const Case cases[] = {
      {TypeRecent, "2024-03-05T08:00:00+01:00", "Unable to read entry uuid"},
      {TypeRecent, "2024-03-05T09:00:00+01:00", "Unable to read entry start time"},
      {TypeRecent, "2024-03-05T10:00:00+01:00", "Unable to read entry end time"},
      {TypeArchive, "2024-03-05T08:00:00+01:00", "Unable to read entry uuid"},
      {TypeAll, "2024-03-05T08:00:00+01:00", "Couldn't find time entry"},
      {TypeNoArchive, "2024-03-05T09:00:00+01:00", "Invalid database type: unknown"},
      {5, "2024-03-05T09:00:00+01:00", "Invalid database type: unknown"},
  };
  for (const Case& c : cases) {
    auto got = kdb->dbGetTimeEntry(c.selector, c.start);
    EXPECT_EQ(got.err.message(), c.error) << c.selector << " " << c.start;
  }
  // An absent uuid reads as the empty text: the entry is readable.
  auto anonymous = kdb->dbGetTimeEntry(TypeAll, "2024-03-05T11:00:00+01:00");
  ASSERT_TRUE(anonymous.ok());
  EXPECT_EQ(anonymous.value.GetUUID(), "");
}

// The reading errors keep the kind of their cause: an entry that is not
// there is not found, one whose stored time does not parse is damaged.
TEST_F(KavoDBTest, ReadingErrorsCarryTheirKind) {
  auto main = raw("kavo.db");
  const store::BucketPath badEnd{"recent", "2024-03-05T10:00:00+01:00"};
  ASSERT_TRUE(main->SetValue(badEnd, "uuid", "u").ok());
  ASSERT_TRUE(main->SetValue(badEnd, "start", "2024-03-05T10:00:00+01:00").ok());
  ASSERT_TRUE(main->SetValue(badEnd, "end", "soon").ok());
  main.reset();
  struct Case {
    int selector;
    std::string start;
    platform::ErrorCode code;
  };
  // The message alone does not tell a caller whether an entry is absent or broken; the code does.
  // The first two rows differ in message but share kNotFound.
  const Case cases[] = {
      {TypeRecent, "2024-03-05T08:00:00+01:00", platform::ErrorCode::kNotFound},
      {TypeAll, "2024-03-05T08:00:00+01:00", platform::ErrorCode::kNotFound},
      {TypeRecent, "2024-03-05T10:00:00+01:00", platform::ErrorCode::kDamaged},
      {5, "2024-03-05T10:00:00+01:00", platform::ErrorCode::kInvalidArgument},
  };
  for (const Case& c : cases) {
    auto got = kdb->dbGetTimeEntry(c.selector, c.start);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.err.code(), c.code) << c.selector << " " << c.start << ": " << got.err.message();
  }
}

// Every operation releases both files on every way out, failures
// included, so both files are closed and unlocked afterwards.
TEST_F(KavoDBTest, EveryOperationReleasesItsFiles) {
  // The stranger has the start of done but another uuid, so saving it clashes; nowhere is never
  // stored, so updating or removing it finds nothing.
  const TimeEntry running = Entry("run", At(9, 0), Time::Zero(), {"a"});
  const TimeEntry done = Entry("done", At(8, 0), At(8, 30), {"b"});
  const TimeEntry stranger = Entry("stranger", At(8, 0), At(8, 45));
  const TimeEntry nowhere = Entry("nowhere", At(3, 0), At(4, 0));
  // The list runs from top to bottom on one store, and later steps need what earlier ones left.
  // Loading gives 2 because the clash stored nothing, archiving needs done to be saved, and the
  // successful remove finds it in the archive. A new step has to fit the state at its place.
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"save running", [&] { EXPECT_TRUE(kdb->SaveTimeEntry(running).ok()); }},
      {"save done", [&] { EXPECT_TRUE(kdb->SaveTimeEntry(done).ok()); }},
      {"save clash", [&] { EXPECT_FALSE(kdb->SaveTimeEntry(stranger).ok()); }},
      {"save bad type", [&] { EXPECT_FALSE(kdb->SaveTimeEntryType(3, done).ok()); }},
      {"load all", [&] { EXPECT_EQ(kdb->LoadTimeEntryCollection(TypeAll).Length(), 2); }},
      {"latest", [&] { EXPECT_TRUE(kdb->GetLatestTimeEntry().ok()); }},
      {"get all", [&] { EXPECT_TRUE(kdb->dbGetTimeEntry(TypeAll, "x").err); }},
      {"update no uuid",
       [&] { EXPECT_FALSE(kdb->UpdateTimeEntry(Entry("", At(1, 0), At(2, 0))).ok()); }},
      {"update nowhere", [&] { EXPECT_FALSE(kdb->UpdateTimeEntry(nowhere).ok()); }},
      {"archive running", [&] { EXPECT_FALSE(kdb->ArchiveTimeEntry(running).ok()); }},
      {"archive", [&] { EXPECT_TRUE(kdb->ArchiveTimeEntry(done).ok()); }},
      {"remove bad type", [&] { EXPECT_FALSE(kdb->RemoveTimeEntryFromCategory(done, 6).ok()); }},
      {"remove nowhere", [&] { EXPECT_FALSE(kdb->RemoveTimeEntry(nowhere).ok()); }},
      {"remove", [&] { EXPECT_TRUE(kdb->RemoveTimeEntry(done).ok()); }},
      {"update",
       [&] {
         // A copy, because running is const; it keeps the uuid by which the stored entry is
         // recognised.
         TimeEntry stopped = running;
         stopped.SetEnd(At(9, 30));
         EXPECT_TRUE(kdb->UpdateTimeEntry(stopped).ok());
       }},
  };
  auto lockable = [&](const char* name) {
    // The trial lock belongs to this local handle and goes with it on return, so it does not block
    // the next operation.
    auto f = platform::PosixFileSystem()->Open(dir.File(name), 0600);
    auto taken = f.value->TryLock(true);
    return taken.ok() && taken.value;
  };
  for (const auto& [name, op] : ops) {
    op();
    // This asks kdb for its own view; the two lock attempts check the same from outside, as
    // another process would meet it.
    EXPECT_FALSE(kdb->HoldsFiles()) << name;
    EXPECT_TRUE(lockable("kavo.db")) << name;
    EXPECT_TRUE(lockable("kavoarch.db")) << name;
  }
}

// One operation opens each file it needs for its whole length: loading
// opens the main file the same number of times for 3 entries as for 60,
// and a load commits nothing.
TEST_F(KavoDBTest, LoadingOpensTheFileOncePerOperationAndWritesNothing) {
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  auto countLoad = [&](int entries) {
    for (int i = 0; i < entries; ++i) {
      // Minutes past 59 carry into the hours.
      save(Entry("u" + std::to_string(i), At(0, i), Time::Zero(), {"a", "b"}));
    }
    // Reopening drops the cached collection, without which the second round would read nothing.
    // The reset comes after it, so that neither the saves nor the start-up count and the numbers
    // are those of the load alone.
    reopen(&options);
    fs.reset();
    EXPECT_EQ(kdb->LoadTimeEntryCollection(TypeNoArchive).Length(), entries);
    return fs.counts();
  };
  // The second call saves the first three again in place, so 60 in all.
  for (int entries : {3, 60}) {
    const store::testing::FileCounts n = countLoad(entries);
    // TypeNoArchive needs only the main file, hence one open. Opening per entry would show up as a
    // count that grows from 3 entries to 60.
    EXPECT_EQ(n.opens, 1u) << entries;  // held for the whole load
    EXPECT_EQ(n.commits, 0u) << entries;
    EXPECT_EQ(n.writes, 0u) << entries;
    EXPECT_EQ(n.syncs, 0u) << entries;
  }
}

}  // namespace
}  // namespace kavo::timeentries
