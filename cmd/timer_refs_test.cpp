/*
 * Checks the numbering of stored entries against a real database in a temporary home, and the
 * argument helpers on plain values. The fixture tests store a sample of six entries, start a new
 * App over the same files and then look entries up by number and by UUID. That restart matters:
 * numbers follow the collections as a process first loaded them, so a test that changes what is
 * stored must call Start() before it expects new numbers.
 */
#include "cmd/timer_refs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "cmd/startup.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using testing::Local;
using testing::PinZone;
using testing::TempDir;
using testing::TestApp;
using timeentries::TagCollection;
using timeentries::TimeEntry;
using timeentries::TimeEntryCollection;

// A zero `end` makes the entry a running one.
TimeEntry Entry(const std::string& uuid, Time start, Time end, std::vector<std::string> tags = {}) {
  return TimeEntry(uuid, start, end, std::make_shared<TagCollection>(std::move(tags)));
}

// A configuration home in a temporary directory, and one App (one
// invocation) at a time over it.
class TimerRefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone is pinned before the first App starts, so the local times in these tests do not
    // depend on the machine.
    PinZone("Europe/Berlin");
    ASSERT_FALSE(home.path().empty());
    Start();
  }

  // A new invocation: a fresh App, started up over the same files.
  void Start() {
    t.reset();
    t.emplace(Local(2024, 3, 5, 14, 0));
    // Set before initialize, so that startup works in the temporary home rather than the user's
    // own.
    t->env.set("XDG_CONFIG_HOME", home.path());
    ASSERT_TRUE(initialize(t->app).ok()) << t->out.str();
  }
  App& app() { return t->app; }

  // Two running entries, three finished, one archived.
  void StoreSample() {
    // Saved in an order that differs from the numbering (run9 before run10, days 1, 4, 2), so a
    // numbering by order of saving would fail the tests.
    ASSERT_TRUE(app().gdb->SaveTimeEntry(Entry("run9", Local(2024, 3, 5, 9), Time())).ok());
    ASSERT_TRUE(app().gdb->SaveTimeEntry(Entry("run10", Local(2024, 3, 5, 10), Time())).ok());
    for (int day : {1, 4, 2}) {
      std::string id = "fin" + std::to_string(day);
      ASSERT_TRUE(
          app().gdb->SaveTimeEntry(Entry(id, Local(2024, 3, day, 8), Local(2024, 3, day, 9))).ok());
    }
    // Saved as a finished entry first, then moved to the archive.
    TimeEntry old = Entry("arch", Local(2024, 2, 1, 8), Local(2024, 2, 1, 9));
    ASSERT_TRUE(app().gdb->SaveTimeEntry(old).ok());
    ASSERT_TRUE(app().gdb->ArchiveTimeEntry(old).ok());
    Start();  // numbering rests on collections as first loaded
  }

  // `want[i]` holds the UUID and category expected for @i. Each number is resolved to its entry
  // and back again, and the first number past the list must fail, so a surplus entry is noticed
  // too.
  void ExpectNumbering(const std::vector<std::pair<std::string, int>>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("@" + std::to_string(i));
      platform::Result<FoundTimer> got = findTimerById(app(), static_cast<int64_t>(i));
      ASSERT_TRUE(got.ok()) << got.err.message();
      ASSERT_NE(got.value.entry, nullptr);
      EXPECT_EQ(got.value.entry->GetUUID(), want[i].first);
      EXPECT_EQ(got.value.category, want[i].second);
      platform::Result<int64_t> back = findIdOfTimer(app(), *got.value.entry);
      ASSERT_TRUE(back.ok());
      EXPECT_EQ(back.value, static_cast<int64_t>(i));
    }
    ExpectNotFound(static_cast<int64_t>(want.size()));
  }

  void ExpectNotFound(int64_t id) {
    platform::Result<FoundTimer> got = findTimerById(app(), id);
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.err.message(), "Unable to find timer with id: " + std::to_string(id));
    EXPECT_EQ(got.value.entry, nullptr);
    EXPECT_EQ(got.value.category, timeentries::TypeAll);
  }

  // Declared before `t`, so it is destroyed after it: the App is gone before its directory is.
  TempDir home;
  std::optional<TestApp> t;
};

// @4, for example, passes over the 2 running entries and lands on position 2 of the finished ones,
// fin1, whose start is the oldest of the three.
TEST_F(TimerRefs, NumbersRunningThenFinishedThenArchivedNewestFirst) {
  StoreSample();
  ExpectNumbering({{"run10", 1}, {"run9", 1}, {"fin4", 2}, {"fin2", 2}, {"fin1", 2}, {"arch", 4}});
}

TEST_F(TimerRefs, ArchivingRenumbers) {
  StoreSample();
  // Number 2 is fin4, the first finished entry. Once archived it comes after fin1 but ahead of
  // arch, because its start is newer, and fin2 moves up from @3 to @2.
  platform::Result<FoundTimer> second = findTimerById(app(), 2);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(app().gdb->ArchiveTimeEntry(*second.value.entry).ok());
  Start();
  ExpectNumbering({{"run10", 1}, {"run9", 1}, {"fin2", 2}, {"fin1", 2}, {"fin4", 4}, {"arch", 4}});
}

TEST_F(TimerRefs, NumbersNamingNoEntryFail) {
  // With nothing stored yet, even 0 names no entry.
  ExpectNotFound(0);
  StoreSample();
  // The sample holds @0 to @5, so 6 is the first number past the end; the int64 limits check that
  // the comparison holds at the extremes.
  for (int64_t id : {int64_t{-1}, int64_t{6}, int64_t{-9223372036854775807LL - 1},
                     int64_t{9223372036854775807LL}}) {
    SCOPED_TRACE(id);
    ExpectNotFound(id);
  }
  // This entry has the same start as run9, yet is not found, since the lookup compares UUIDs
  // alone.
  EXPECT_EQ(findIdOfTimer(app(), Entry("nobody", Local(2024, 3, 5, 9), Time())).err.message(),
            "Unable to find timer");
  EXPECT_EQ(findIdOfTimer(app(), Entry("nobody", Local(2024, 3, 5, 9), Time())).value, -1);
}

TEST_F(TimerRefs, FoundEntryIsTheCollectionsOwnElement) {
  StoreSample();
  platform::Result<FoundTimer> got = findTimerById(app(), 0);
  ASSERT_TRUE(got.ok());
  // The change is made through the returned pointer and never saved, so the next line can see it
  // only if the pointer leads into the collection itself.
  got.value.entry->SetEnd(Local(2024, 3, 5, 12));
  EXPECT_FALSE(app().gdb->LoadTimeEntryCollection(timeentries::TypeCurrent).Get(0)->IsRunning());
}

TEST_F(TimerRefs, RunningEntriesAreFoundWithoutTheArchive) {
  StoreSample();
  const std::string archive = home.path() + "/kavo/kavoarch.db";
  ASSERT_TRUE(std::filesystem::exists(archive));
  std::filesystem::remove(archive);
  // @4 is the last finished entry, the highest number that can be resolved without reaching the
  // archive; @5 would need it.
  ASSERT_TRUE(findTimerById(app(), 4).ok());
  EXPECT_FALSE(std::filesystem::exists(archive)) << "the archive was opened";
}

TEST(ParseTimerId, ReadsSignedDecimalsAndNamesTheReason) {
  struct {
    const char* text;
    int64_t want;
    const char* reason;  // nullptr when it must succeed
  } cases[] = {
      {"7", 7, nullptr},
      {"+7", 7, nullptr},
      {"-1", -1, nullptr},
      {"007", 7, nullptr},
      {"9223372036854775807", 9223372036854775807LL, nullptr},
      {"-9223372036854775808", -9223372036854775807LL - 1, nullptr},
      {"9223372036854775808", 0, "out of range"},
      {"-9223372036854775809", 0, "out of range"},
      {"+99999999999999999999999999", 0, "out of range"},
      {"", 0, "not a decimal integer"},
      {"x", 0, "not a decimal integer"},
      {"two", 0, "not a decimal integer"},
      {"1x", 0, "not a decimal integer"},
      {" 1", 0, "not a decimal integer"},
      {"+", 0, "not a decimal integer"},
      {"-", 0, "not a decimal integer"},
      {"+-1", 0, "not a decimal integer"},
      {"++1", 0, "not a decimal integer"},
      {"99999999999999999999x", 0, "not a decimal integer"},
      {"0x10", 0, "not a decimal integer"},
  };
  // For the failing cases `want` is not compared. The whole message is, which also checks that the
  // text is quoted as typed, with its sign.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::Result<int64_t> got = parseTimerId(c.text);
    if (c.reason == nullptr) {
      ASSERT_TRUE(got.ok()) << got.err.message();
      EXPECT_EQ(got.value, c.want);
    } else {
      EXPECT_FALSE(got.ok());
      EXPECT_EQ(got.err.message(), std::string("parsing \"") + c.text + "\": " + c.reason);
    }
  }
}

TEST(PullTags, SplitsByTheFirstCharacterOnly) {
  // Only one sign is taken off, so "++x" gives the tag "+x" and a lone "+" gives an empty tag. The
  // "-y" is left in `rest`, where the second pull can find it.
  PulledTags got = pullTagsFromArgs({"9:00", "+work", "+", "++x", "-y", "", "+work"});
  EXPECT_EQ(got.tags, (std::vector<std::string>{"work", "", "+x", "work"}));
  EXPECT_EQ(got.rest, (std::vector<std::string>{"9:00", "-y", ""}));

  got = pullRemoveTagsFromArgs({"+a", "-b", "", "--c", "-"});
  EXPECT_EQ(got.tags, (std::vector<std::string>{"b", "-c", ""}));
  EXPECT_EQ(got.rest, (std::vector<std::string>{"+a", ""}));

  got = pullTagsFromArgs({});
  EXPECT_TRUE(got.tags.empty());
  EXPECT_TRUE(got.rest.empty());
}

TEST(FilterTimerCollection, KeepsOrderAndSharesTags) {
  TimeEntryCollection c;
  for (int h : {9, 10, 11}) c.Push(Entry("u" + std::to_string(h), Local(2024, 3, 5, h), Time()));
  TimeEntryCollection none = filterTimerCollection(c, [](const TimeEntry&) { return false; });
  EXPECT_EQ(none.Length(), 0);
  TimeEntryCollection all = filterTimerCollection(c, [](const TimeEntry&) { return true; });
  ASSERT_EQ(all.Length(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all.Get(i)->GetUUID(), c.Get(i)->GetUUID());

  // Dropping the middle element shows that the remaining two close up in their old order, with u11
  // at position 1.
  TimeEntryCollection odd =
      filterTimerCollection(c, [](const TimeEntry& e) { return e.GetUUID() != "u10"; });
  ASSERT_EQ(odd.Length(), 2);
  EXPECT_EQ(odd.Get(1)->GetUUID(), "u11");
  // The tag reaches the source through the shared tag collection, while the end time set below
  // belongs to the copy alone.
  odd.Get(0)->AddTag("x");
  EXPECT_TRUE(c.Get(0)->HasTag("x")) << "copies share the tag collection";
  odd.Get(0)->SetEnd(Local(2024, 3, 5, 12));
  EXPECT_TRUE(c.Get(0)->IsRunning()) << "the source is not changed";
  EXPECT_EQ(c.Length(), 3);
}

}  // namespace
}  // namespace kavo::cmd
