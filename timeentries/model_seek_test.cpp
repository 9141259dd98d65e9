// Loading only what can start after a bound: the name to seek to rules out
// no start text of a later start, whatever its zone offset and however it
// is written, and the load reads little yet keeps every entry that matters,
// in the order of the full load.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/time.h"
#include "platform/timestamp.h"
#include "store/testing/counting_file_system.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using platform::Zone;
using testing::Entry;
using testing::KavoDBTest;
using testing::UUIDs;

TEST(LeastNameStartingAfter, IsTheUtcDateAndTimeADayBefore) {
  struct Case {
    Time bound;
    std::string name;
  };
  const Case cases[] = {
      {Time::FromCalendar(2024, 3, 5, 0, 0, 0, 0, Zone::Fixed(3600)), "2024-03-03T23:00:00"},
      {Time::FromCalendar(2024, 3, 1, 10, 0, 0, 700000000), "2024-02-29T10:00:00"},  // seconds down
      {Time::FromCalendar(2024, 1, 1, 5, 0, 0, 0, Zone::Fixed(14 * 3600)), "2023-12-30T15:00:00"},
      {Time::Zero(), "0000-12-31T00:00:00"},
      {Time::FromCalendar(9999, 12, 31, 23, 59, 59), "9999-12-30T23:59:59"},
      // Where text order and time order part, nothing is ruled out.
      {Time::FromCalendar(0, 1, 1, 12, 0), ""},
      {Time::FromCalendar(10000, 1, 2, 0, 0), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeastNameStartingAfter(c.bound), c.name) << c.bound;
  }
}

// Every text that reads as a start later than the bound sorts at or after
// the name: the forms kavo writes in offsets of up to a day either way,
// and the looser ones the reading takes (a fraction, a one-digit hour).
// Texts kavo writes of starts two days or more before the bound sort
// before it.
TEST(LeastNameStartingAfter, RulesOutNoTextOfALaterStart) {
  std::mt19937_64 rng(19);
  const Zone zones[] = {Zone::Local(), Zone::UTC()};
  int later = 0, ruledOut = 0;
  for (int i = 0; i < 20000; ++i) {
    const Time instant = Time::FromUnix(1700000000 + static_cast<int64_t>(rng() % 200000000));
    Zone zone = zones[rng() % 2];
    if (rng() % 2) zone = Zone::Fixed(static_cast<int>(rng() % (2 * 86340 + 1)) - 86340);
    std::string text = platform::FormatTimestamp(instant.in(zone));
    const bool written = rng() % 2 == 0;  // as kavo writes it
    if (!written && rng() % 2) text.insert(19, ".5");
    if (!written && text[11] == '0') text.erase(11, 1);  // 09:.. as 9:.., sorting later
    auto read = platform::ParseTimestamp(text);
    ASSERT_TRUE(read.ok()) << text;
    const Time start = read.value;
    const Time bound =
        start.add(platform::kSecond * (static_cast<int64_t>(rng() % (6 * 86400)) - 3 * 86400));
    const std::string least = LeastNameStartingAfter(bound);
    if (start.after(bound)) {
      ASSERT_GE(text, least) << "bound " << bound;
      ++later;
    } else if (written && start.before(bound.add(platform::kHour * -48))) {
      EXPECT_LT(text, least) << "bound " << bound;
      ++ruledOut;
    }
  }
  EXPECT_GT(later, 5000);
  EXPECT_GT(ruledOut, 1000);
}

class LoadStartingAfterTest : public KavoDBTest {
 protected:
  void SetUp() override {
    KavoDBTest::SetUp();
    fast.no_sync = true;
    reopen(&fast);
  }
  // The full load of `selector` filtered to starts after `bound`, as the
  // listings filter: what the seeking load must contain, in this order.
  // `full` is that load, as LoadTimeEntryCollection gives it.
  static std::vector<std::string> laterIn(const TimeEntryCollection& full, const Time& bound) {
    std::vector<std::string> later;
    for (const TimeEntry& e : full) {
      if (e.GetStart().after(bound)) later.push_back(e.GetUUID());
    }
    return later;
  }
  std::vector<std::string> laterInFullLoad(int selector, const Time& bound) {
    reopen(&fast);
    std::vector<std::string> later = laterIn(kdb->LoadTimeEntryCollection(selector), bound);
    reopen(&fast);
    return later;
  }
  // The uuids of the seeking load with starts after `bound`, and the load
  // itself in full (the order of the entries around them must hold too).
  std::vector<std::string> laterInSeekingLoad(int selector, const Time& bound,
                                              std::vector<std::string>* all = nullptr) {
    const TimeEntryCollection loaded = kdb->LoadTimeEntriesStartingAfter(selector, bound);
    if (all != nullptr) *all = UUIDs(loaded);
    std::vector<std::string> later;
    for (const TimeEntry& e : loaded) {
      if (e.GetStart().after(bound)) later.push_back(e.GetUUID());
    }
    return later;
  }
  store::kv::Options fast;
};

TEST_F(LoadStartingAfterTest, ReadsLittleOfALongHistoryAndKeepsItsOrder) {
  // 1,500 finished entries, one every five hours across both changes of
  // summer time, some in other offsets, a third of the older ones
  // archived; two running ones, one started long ago.
  const Time first = Time::FromCalendar(2023, 6, 1, 8, 0, 0, 0, Zone::Local());
  std::optional<KavoDB::Hold> hold(*kdb);  // one open for all the saves
  for (int i = 0; i < 1500; ++i) {
    Time start = first.add(platform::kHour * (5 * i));
    if (i % 7 == 3) start = start.in(Zone::Fixed(-11 * 3600));
    if (i % 7 == 5) start = start.in(Zone::Fixed(13 * 3600 + 45 * 60));
    const TimeEntry e = Entry("f" + std::to_string(i), start, start.add(platform::kMinute * 50));
    ASSERT_TRUE(kdb->SaveTimeEntryType(i % 3 == 0 && i < 1400 ? TypeArchive : TypeRecent, e).ok());
  }
  const Time last = first.add(platform::kHour * (5 * 1499));
  save(Entry("run-old", first.add(platform::kMinute * 7), Time::Zero()));
  save(Entry("run-new", last.add(platform::kMinute * 7), Time::Zero()));
  hold.reset();

  store::testing::CountingFileSystem fs;
  store::kv::Options counted = fast;
  counted.fs = &fs;
  reopen(&counted);
  fs.reset();
  const Time bound = last.add(platform::kHour * -30);  // the last day or so
  std::vector<std::string> all;
  const std::vector<std::string> later = laterInSeekingLoad(TypeNoArchive, bound, &all);
  // The entry pages of about two days and the pages on the way to them,
  // where the full load reads a page per entry.
  EXPECT_LT(fs.counts().reads, 40u);
  EXPECT_EQ(later, laterInFullLoad(TypeNoArchive, bound));
  EXPECT_EQ(later.size(), 7u);  // six finished after the bound, and run-new
  // Running entries come first, all of them, then the finished ones from
  // the day before the bound on, newest first.
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0], "run-new");
  EXPECT_EQ(all[1], "run-old");
  EXPECT_EQ(all[2], "f1499");
  EXPECT_LT(all.size(), 20u);

  // Bounds all over the history, in every selection. The full loads come
  // from another object, whose cache the seeking loads do not look at.
  std::ostringstream sink;
  auto other = LoadDatabase(dir.path(), "kavo.db", "kavoarch.db", sink, &fast);
  ASSERT_TRUE(other.ok());
  std::mt19937 rng(5);
  for (int round = 0; round < 25; ++round) {
    const Time b = first.add(platform::kHour * -5)
                       .add(platform::kMinute * static_cast<int64_t>(rng() % (1500 * 300 + 600)));
    SCOPED_TRACE(platform::FormatTimestamp(b));
    for (int selector : {TypeNoArchive, TypeArchive, TypeAll, TypeRecent, TypeCurrent}) {
      EXPECT_EQ(laterInSeekingLoad(selector, b),
                laterIn(other.value->LoadTimeEntryCollection(selector), b))
          << selector;
    }
  }
}

// Names that sort before every timestamp text, or after all of them, are
// no start texts: they are read whatever the bound, so their entries are
// listed as the full load lists them.
TEST_F(LoadStartingAfterTest, ReadsNamesThatSortOutsideTheStartTexts) {
  const Time now = Time::FromCalendar(2024, 3, 5, 12, 0, 0, 0, Zone::Local());
  for (int i = 0; i < 300; ++i) {
    const Time start = now.add(platform::kHour * (-2 * i - 3));
    save(Entry("f" + std::to_string(i), start, start.add(platform::kHour)));
  }
  const std::string today = platform::FormatTimestamp(now.add(platform::kHour * -1));
  const std::string later = platform::FormatTimestamp(now);
  auto raw = this->raw("kavo.db");
  for (const std::string name : {" odd", "-0001-01-01T00:00:00Z", "zzz", "\xff"}) {
    ASSERT_TRUE(raw->SetValue({"recent", name}, "uuid", "named " + name).ok());
    ASSERT_TRUE(raw->SetValue({"recent", name}, "start", today).ok());
    ASSERT_TRUE(raw->SetValue({"recent", name}, "end", later).ok());
  }
  raw.reset();
  reopen(&fast);
  const Time bound = now.add(platform::kHour * -2);
  const std::vector<std::string> seeking = laterInSeekingLoad(TypeNoArchive, bound);
  EXPECT_EQ(seeking, laterInFullLoad(TypeNoArchive, bound));
  EXPECT_EQ(seeking, (std::vector<std::string>{"named \xff", "named zzz",
                                               "named -0001-01-01T00:00:00Z", "named  odd"}));
}

}  // namespace
}  // namespace kavo::timeentries
