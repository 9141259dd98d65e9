#include "timeentries/model_timeentry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "store/testing/counting_file_system.h"
#include "timeentries/model.h"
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

const char* const kNineText = "2024-03-05T09:00:00+01:00";
const char* const kClash = "An entry starting at 2024-03-05T09:00:00+01:00 already exists";

TEST_F(KavoDBTest, SaveChoosesTheCategoryByRunningState) {
  save(Entry("run", At(9, 0), Time::Zero()));
  save(Entry("done", At(8, 0), At(8, 30)));
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{kNineText});
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{"2024-03-05T08:00:00+01:00"});
  EXPECT_EQ(kdb->SaveTimeEntryType(TypeNoArchive, Entry("x", At(1, 0), At(2, 0))).message(),
            "Invalid database type: unknown");
  ASSERT_TRUE(kdb->SaveTimeEntryType(TypeArchive, Entry("old", At(7, 0), At(8, 0))).ok());
  EXPECT_EQ(bucketsIn("kavoarch.db", "archive"), Names{"2024-03-05T07:00:00+01:00"});
}

TEST_F(KavoDBTest, SavingAFinishedEntryLeavesItsRunningCopyUpdateMovesIt) {
  TimeEntry e = Entry("u", At(9, 0), Time::Zero(), {"work"});
  save(e);
  e.SetEnd(At(10, 0));
  save(e);
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{kNineText});
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{kNineText});

  ASSERT_TRUE(kdb->UpdateTimeEntry(e).ok());  // the recent copy is this entry: replaced
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{});
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ work ] (u)");
}

TEST_F(KavoDBTest, StoppingByUpdateMovesFromCurrentToRecent) {
  TimeEntry e = Entry("u", At(9, 0), Time::Zero(), {"work", "call"});
  save(e);
  e.SetEnd(At(9, 45));
  ASSERT_TRUE(kdb->UpdateTimeEntry(e).ok());
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{});
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T09:45:00+01:00 [ work call ] (u)");

  // An archived entry that is updated lands in recent again.
  ASSERT_TRUE(kdb->ArchiveTimeEntry(e).ok());
  e.SetEnd(At(9, 50));
  ASSERT_TRUE(kdb->UpdateTimeEntry(e).ok());
  EXPECT_EQ(bucketsIn("kavoarch.db", "archive"), Names{});
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T09:50:00+01:00 [ work call ] (u)");

  EXPECT_EQ(kdb->UpdateTimeEntry(Entry("", At(9, 0), At(11, 0))).message(),
            "Given time entry has no uuid");
  EXPECT_EQ(kdb->UpdateTimeEntry(Entry("new", At(6, 0), At(7, 0))).message(),
            "Couldn't find Time Entry to Remove");
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T09:50:00+01:00 [ work call ] (u)");
}

TEST_F(KavoDBTest, ResavingReplacesTheTagsWholly) {
  TimeEntry e = Entry("u", At(9, 0), At(10, 0), {"a", "b", "c"});
  save(e);
  e.RemoveTag("b");
  save(e);
  const store::BucketPath tags{"recent", kNineText, "tags"};
  EXPECT_EQ(raw("kavo.db")->GetKeyList(tags).value, (Names{"0", "1"}));
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ a c ] (u)");
  e.RemoveTag("a");
  e.RemoveTag("c");
  save(e);
  EXPECT_EQ(raw("kavo.db")->GetBucketList({"recent", kNineText}).value, Names{});
}

// The one tag limit of kavo and kavo-import: the longest tag is stored
// whole, one byte more is refused and nothing of the entry written.
TEST_F(KavoDBTest, TagsUpToTheLimitAreStoredAndLongerOnesRefused) {
  const std::string longest(kMaxTagBytes, 'x');
  save(Entry("u", At(9, 0), At(10, 0), {"a", longest}));
  EXPECT_EQ(raw("kavo.db")->GetValue({"recent", kNineText, "tags"}, "1").value, longest);
  const TimeEntry tooLong = Entry("v", At(11, 0), At(12, 0), {longest + "x"});
  EXPECT_EQ(kdb->SaveTimeEntry(tooLong).message(), "a tag longer than 1048576 bytes");
  EXPECT_EQ(raw("kavo.db")->GetBucketList({"recent"}).value, Names{kNineText});
}

TEST_F(KavoDBTest, ArchiveThenRemove) {
  const TimeEntry e = Entry("u", At(9, 0), At(10, 0), {"work"});
  save(e);
  ASSERT_TRUE(kdb->ArchiveTimeEntry(e).ok());
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{});
  EXPECT_EQ(bucketsIn("kavoarch.db", "archive"), Names{kNineText});
  EXPECT_EQ(stored(TypeArchive, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ work ] (u)");
  EXPECT_EQ(kdb->ArchiveTimeEntry(e).message(),
            "Couldn't find timer to remove in the given bucket");

  ASSERT_TRUE(kdb->RemoveTimeEntry(e).ok());
  EXPECT_EQ(bucketsIn("kavoarch.db", "archive"), Names{});
  EXPECT_EQ(kdb->RemoveTimeEntry(e).message(), "Couldn't find Time Entry to Remove");
}

TEST_F(KavoDBTest, RunningEntriesCannotBeArchived) {
  const TimeEntry e = Entry("u", At(9, 0), Time::Zero());
  save(e);
  EXPECT_EQ(kdb->ArchiveTimeEntry(e).message(),
            "Couldn't find timer to remove in the given bucket");
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{kNineText});
  EXPECT_EQ(bucketsIn("kavoarch.db", "archive"), Names{});
}

TEST_F(KavoDBTest, RemoveGoesByStartTextInCategoryOrder) {
  save(Entry("run", At(9, 0), Time::Zero()));
  save(Entry("done", At(9, 0), At(10, 0)));
  // One category only loses its bucket: the first that holds one.
  ASSERT_TRUE(kdb->RemoveTimeEntry(Entry("done", At(9, 0), At(10, 0))).ok());
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{});
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{kNineText});

  EXPECT_EQ(
      kdb->RemoveTimeEntryFromCategory(Entry("done", At(9, 0), At(10, 0)), TypeCurrent).message(),
      "Couldn't find timer to remove in the given bucket");
  EXPECT_EQ(kdb->RemoveTimeEntryFromCategory(Entry("done", At(9, 0), At(10, 0)), 5).message(),
            "Couldn't find timer to remove in the given bucket");
  ASSERT_TRUE(kdb->RemoveTimeEntryFromCategory(Entry("any", At(9, 0), At(10, 0)), TypeRecent).ok());
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{});
}

TEST_F(KavoDBTest, RemovingAnEntryWhoseStartChangedInMemory) {
  save(Entry("u", At(9, 0), At(10, 0)));
  reopen();
  TimeEntry loaded = *kdb->LoadTimeEntryCollection(TypeRecent).Get(0);
  TimeEntry moved(loaded.GetUUID(), At(9, 5), loaded.GetEnd(), loaded.GetTags());
  EXPECT_EQ(kdb->RemoveTimeEntry(moved).message(), "Couldn't find Time Entry to Remove");
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{kNineText});

  save(Entry("other", At(9, 5), Time::Zero()));
  EXPECT_TRUE(kdb->RemoveTimeEntry(moved).ok());  // whatever holds the new start text
  EXPECT_EQ(bucketsIn("kavo.db", "current"), Names{});
  EXPECT_EQ(bucketsIn("kavo.db", "recent"), Names{kNineText});
}

// No save replaces an entry by a different one. Each case stores `first`,
// then tries `op`, which must fail with the clash message and leave both
// files byte for byte as they were.
TEST_F(KavoDBTest, ASaveOverAnotherEntryIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::function<void()>> setup;
    std::function<Error()> op;
  };
  const TimeEntry done = Entry("first", At(9, 0), At(10, 0), {"kept"});
  const TimeEntry running = Entry("timer", At(9, 0), Time::Zero(), {"timer-tag"});
  const std::vector<Case> cases = {
      {"two starts in one second",
       {[&] { save(Entry("first", At(9, 0), Time::Zero(), {"kept"})); }},
       [&] {
         return kdb->SaveTimeEntry(
             Entry("second", At(9, 0).add(platform::Duration(400'000'000)), Time::Zero()));
       }},
      {"add over a finished entry",
       {[&] { save(done); }},
       [&] { return kdb->SaveTimeEntry(Entry("second", At(9, 0), At(9, 30), {"new"})); }},
      {"archive onto an archived start",
       {[&] { save(Entry("old", At(9, 0), At(9, 20))); },
        [&] { ASSERT_TRUE(kdb->ArchiveTimeEntry(Entry("old", At(9, 0), At(9, 20))).ok()); },
        [&] { save(done); }},
       [&] { return kdb->ArchiveTimeEntry(done); }},
      {"stop onto a finished start",
       {[&] { save(done); }, [&] { save(running); }},
       [&] {
         TimeEntry stopped = running;
         stopped.SetEnd(At(11, 0));
         return kdb->UpdateTimeEntry(stopped);
       }},
      {"modify of an archived entry onto a recent start",
       {[&] { save(Entry("arch", At(9, 0), At(9, 10))); },
        [&] { ASSERT_TRUE(kdb->ArchiveTimeEntry(Entry("arch", At(9, 0), At(9, 10))).ok()); },
        [&] { save(done); }},
       [&] { return kdb->UpdateTimeEntry(Entry("arch", At(9, 0), At(9, 15))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    for (const auto& step : c.setup) step();
    const std::string main = mainBytes(), archive = archiveBytes();
    const std::string current = stored(TypeCurrent, At(9, 0));
    const std::string recent = stored(TypeRecent, At(9, 0));
    EXPECT_EQ(c.op().message(), kClash);
    EXPECT_EQ(mainBytes(), main);
    EXPECT_EQ(archiveBytes(), archive);
    EXPECT_EQ(stored(TypeCurrent, At(9, 0)), current);
    EXPECT_EQ(stored(TypeRecent, At(9, 0)), recent);
    EXPECT_FALSE(kdb->HoldsFiles());
  }
}

TEST_F(KavoDBTest, ResavingUnderItsOwnStartReplacesInPlace) {
  TimeEntry e = Entry("u", At(9, 0), At(10, 0), {"a", "b"});
  save(e);
  TimeEntry modified("u", At(9, 0), At(10, 30), std::make_shared<TagCollection>(Tags{"c"}));
  save(modified);
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T10:30:00+01:00 [ c ] (u)");
  ASSERT_TRUE(kdb->UpdateTimeEntry(e).ok());
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ a b ] (u)");
}

// A stored bucket without a uuid (what an interrupted first save leaves)
// holds no entry that could be lost, so a save may complete it.
TEST_F(KavoDBTest, ABucketWithoutUUIDCanBeSavedOver) {
  ASSERT_TRUE(raw("kavo.db")->MkBucketPath({"current", kNineText}).ok());
  save(Entry("u", At(9, 0), Time::Zero(), {"x"}));
  EXPECT_EQ(stored(TypeCurrent, At(9, 0)), "2024-03-05T09:00:00+01:00 [ x ] Running (u)");
}

// Earlier versions saved an entry in many transactions, and one cut short
// before its end was written left a bucket that no load shows and no number
// names, so nobody could ever delete it. A later save at that start
// completes it instead of being refused for good.
TEST_F(KavoDBTest, WhatAnInterruptedSaveOfAnEarlierVersionLeftIsSavedOver) {
  {
    auto main = raw("kavo.db");
    ASSERT_TRUE(main->SetValue({"recent", kNineText}, "uuid", "cut").ok());
    ASSERT_TRUE(main->SetValue({"recent", kNineText}, "start", kNineText).ok());
  }
  EXPECT_FALSE(kdb->dbGetTimeEntry(TypeRecent, kNineText).ok());
  EXPECT_TRUE(kdb->SaveNewTimeEntry(Entry("next", At(9, 0), At(9, 30), {"b"})).ok());
  EXPECT_EQ(stored(TypeRecent, At(9, 0)),
            "2024-03-05T09:00:00+01:00 - 2024-03-05T09:30:00+01:00 [ b ] (next)");
}

// Cutting the writes after each commit in turn: a move within the main
// file (stop) is one transaction, so the entry is in exactly one place; a
// move between the files (archive) leaves it in one place or, cut between
// its two transactions, in both, and the next archive finishes the move.
TEST_F(KavoDBTest, AnInterruptedMoveLeavesTheEntryWholeAndIsFinishedByTheNext) {
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  struct Case {
    const char* what;
    int from, to;
    std::function<Error(KavoDB&, const TimeEntry&)> move;
    int commits;  // of a move that is not cut
  };
  const Case cases[] = {
      {"stop", TypeCurrent, TypeRecent,
       [](KavoDB& k, const TimeEntry& e) {
         TimeEntry stopped = e;
         stopped.SetEnd(At(10, 0));
         return k.UpdateTimeEntry(stopped);
       },
       1},
      {"archive", TypeRecent, TypeArchive,
       [](KavoDB& k, const TimeEntry& e) { return k.ArchiveTimeEntry(e); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int both = 0;
    for (int cut = 0;; ++cut) {
      SCOPED_TRACE(cut);
      fresh(&options);
      const TimeEntry e =
          Entry("u", At(9, 0), c.from == TypeCurrent ? Time::Zero() : At(10, 0), {"a", "b"});
      ASSERT_TRUE(kdb->SaveTimeEntryType(c.from, e).ok());
      fs.FailWritesAfterCommits(cut);
      const bool done = c.move(*kdb, e).ok();
      fs.FailWritesAfterCommits(-1);
      reopen();
      auto source = kdb->dbGetTimeEntry(c.from, kNineText);
      auto dest = kdb->dbGetTimeEntry(c.to, kNineText);
      ASSERT_TRUE(source.ok() || dest.ok());
      for (const auto* found : {&source, &dest}) {
        if (found->ok()) {
          EXPECT_EQ(found->value.GetTags()->List(), (Tags{"a", "b"}));
        }
      }
      if (done) {
        EXPECT_FALSE(source.ok());
        EXPECT_EQ(cut, c.commits);
        break;
      }
      if (source.ok() && dest.ok()) {
        ++both;
        ASSERT_TRUE(c.move(*kdb, e).ok());
        reopen();
        EXPECT_FALSE(kdb->dbGetTimeEntry(c.from, kNineText).ok());
        EXPECT_TRUE(kdb->dbGetTimeEntry(c.to, kNineText).ok());
      }
      ASSERT_LT(cut, 10);
    }
    EXPECT_EQ(both, c.commits - 1);
  }
}

// A save that says it succeeded stored the whole entry, tags included:
// cutting the writes after each commit in turn, every save either reports
// the store's error or reads back complete. Otherwise a stop or an archive
// would go on to remove the source and lose the tags without a word.
TEST_F(KavoDBTest, ASaveReportingSuccessStoredEveryTag) {
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  for (int cut = 0;; ++cut) {
    SCOPED_TRACE(cut);
    fresh(&options);
    // A second save over the first with fewer tags, as modify does.
    ASSERT_TRUE(kdb->SaveTimeEntry(Entry("u", At(9, 0), At(10, 0), {"a", "b", "c"})).ok());
    fs.FailWritesAfterCommits(cut);
    const Error err = kdb->SaveTimeEntry(Entry("u", At(9, 0), At(10, 0), {"x", "y"}));
    fs.FailWritesAfterCommits(-1);
    reopen();
    if (err.ok()) {
      EXPECT_EQ(stored(TypeRecent, At(9, 0)),
                "2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ x y ] (u)");
      break;
    }
    EXPECT_EQ(err.message(), "write: injected failure");
    ASSERT_LT(cut, 50);
  }
}

// Two processes save entries with the same start at once, many times:
// always exactly one wins, the other is refused, and the stored entry is
// wholly the winner's.
TEST_F(KavoDBTest, ConcurrentSavesOfOneStartNeitherMixNorOverwrite) {
  kdb.reset();
  const Tags tagsOf[2] = {{"a0", "a1", "a2", "a3"}, {"b0", "b1"}};
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const Time start = At(9, round);
    const std::string startText = platform::FormatTimestamp(start);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
      kids[k] = fork();
      ASSERT_GE(kids[k], 0);
      if (kids[k] == 0) {
        close(gate[1]);
        // Slow opens leave time between store calls for the other process.
        store::testing::CountingFileSystem slow;
        slow.SetOpenDelay(std::chrono::milliseconds(5));
        store::kv::Options options;
        options.fs = &slow;
        std::ostringstream sink;
        auto mine = LoadDatabase(dir.path(), "kavo.db", "kavoarch.db", sink, &options);
        if (!mine.ok()) _exit(10);
        const TimeEntry e = Entry("kid-" + std::to_string(k), start, Time::Zero(), tagsOf[k]);
        char c;
        (void)!read(gate[0], &c, 1);  // both go when the parent closes the gate
        Error err = mine.value->SaveTimeEntry(e);
        if (err.ok()) _exit(0);
        _exit(err.message() == EntryExistsError(startText).message() ? 3 : 11);
      }
    }
    close(gate[0]);
    close(gate[1]);
    int codes[2];
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      ASSERT_EQ(waitpid(kids[k], &status, 0), kids[k]);
      ASSERT_TRUE(WIFEXITED(status));
      codes[k] = WEXITSTATUS(status);
    }
    ASSERT_TRUE((codes[0] == 0 && codes[1] == 3) || (codes[0] == 3 && codes[1] == 0))
        << codes[0] << " " << codes[1];
    const int winner = codes[0] == 0 ? 0 : 1;
    reopen();
    auto e = kdb->dbGetTimeEntry(TypeCurrent, startText);
    ASSERT_TRUE(e.ok()) << e.err.message();
    EXPECT_EQ(e.value.GetUUID(), "kid-" + std::to_string(winner));
    EXPECT_EQ(e.value.GetTags()->List(), tagsOf[winner]);
    kdb.reset();
  }
  reopen();
  EXPECT_EQ(kdb->LoadTimeEntryCollection(TypeCurrent).Length(), kRounds);
}

// Both settings naming one file must not make the process wait for its own
// lock when an operation holds both.
TEST_F(KavoDBTest, OneFileForBothCategoriesStillWorks) {
  auto same = LoadDatabase(dir.path(), "one.db", "one.db", out);
  ASSERT_TRUE(same.ok()) << same.err.message();
  KavoDB& k = *same.value;
  const TimeEntry e = Entry("u", At(9, 0), At(10, 0));
  ASSERT_TRUE(k.SaveTimeEntry(e).ok());
  ASSERT_TRUE(k.ArchiveTimeEntry(e).ok());
  EXPECT_EQ(UUIDs(k.LoadTimeEntryCollection(TypeAll)), Names{"u"});
  ASSERT_TRUE(k.RemoveTimeEntry(e).ok());
  EXPECT_FALSE(k.HoldsFiles());
  same.value.reset();
  store::testing::ExpectSoundStoreFile(dir.File("one.db"));
}

}  // namespace
}  // namespace kavo::timeentries
