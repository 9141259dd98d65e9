// Judging entries while the files are walked keeps exactly what loading
// them all and filtering the load keeps, in the same order, and finds the
// same entries unreadable: over a random history with entries damaged in
// each part, entries read the general way, many tags, and buckets of more
// than one page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/time.h"
#include "platform/timestamp.h"
#include "store/kv/page.h"
#include "store/kv/testing/kv_testing.h"
#include "timeentries/entry_bucket.h"
#include "timeentries/model.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using platform::Zone;
using testing::Entry;
using testing::KavoDBTest;
using testing::Tags;
using testing::Whole;
namespace kv = store::kv;

TimeEntryCollection filterLoad(const TimeEntryCollection& c,
                               const std::function<bool(const TimeEntry&)>& keep) {
  TimeEntryCollection out;
  for (const TimeEntry& e : c) {
    if (keep(e)) out.Push(e);
  }
  return out;
}

std::vector<std::string> Wholes(const TimeEntryCollection& c) {
  std::vector<std::string> out;
  for (const TimeEntry& e : c) out.push_back(Whole(e));
  return out;
}

class SelectTest : public KavoDBTest {
 protected:
  void SetUp() override {
    KavoDBTest::SetUp();
    fast.no_sync = true;
    reopen(&fast);
  }

  // A random history around `now`: running entries in "current", the
  // others in "recent" and "archive", starts in the local zone, UTC and
  // fixed offsets, up to three of four tags, some with a dozen.
  void storeHistory(const Time& now) {
    KavoDB::Hold hold(*kdb);
    const Tags tagSet{"a", "b", "c", "d"};
    for (int i = 0; i < 240; ++i) {
      Time start = now.add(platform::kMinute * -static_cast<int64_t>(rng() % (20 * 24 * 60)));
      const int zone = static_cast<int>(rng() % 4);
      start = zone == 0   ? start.utc()
              : zone == 1 ? start.in(Zone::Fixed(5 * 3600 + 1800))
                          : start.local();
      const bool running = i % 20 == 0;
      const Time end =
          running
              ? Time::Zero()
              : start.add(platform::kMinute * (1 + static_cast<int64_t>(rng() % (3 * 24 * 60))));
      Tags tags;
      for (const std::string& tag : tagSet) {
        if (rng() % 3 == 0) tags.push_back(tag);
      }
      if (i % 37 == 5) {
        for (int t = 0; t < 12; ++t) tags.push_back("many" + std::to_string(t));
      }
      const int category = running ? TypeCurrent : rng() % 4 == 0 ? TypeArchive : TypeRecent;
      (void)kdb->SaveTimeEntryType(category, Entry("u" + std::to_string(i), start, end, tags));
    }
  }

  // Entries written straight into the buckets: unreadable ones, one whose
  // times need the general reader, one whose tags and one whose entry
  // bucket take more than one page.
  void storeOddEntries() {
    auto raw = this->raw("kavo.db");
    auto put = [&](const std::string& name, const char* key, const std::string& value) {
      ASSERT_TRUE(raw->SetValue({"recent", name}, key, value).ok());
    };
    const std::string zeroEnd = "0001-01-01T00:00:00Z";
    put("2024-02-01T00:00:00Z", "uuid", "bad start");
    put("2024-02-01T00:00:00Z", "start", "no time");
    put("2024-02-01T00:00:00Z", "end", zeroEnd);
    put("2024-02-02T00:00:00Z", "uuid", "bad end");
    put("2024-02-02T00:00:00Z", "start", "2024-02-02T00:00:00Z");
    put("2024-02-02T00:00:00Z", "end", "2024-02-02T24:00:00Z");
    put("2024-02-03T00:00:00Z", "uuid", "no end");
    put("2024-02-03T00:00:00Z", "start", "2024-02-03T00:00:00Z");
    const std::string fraction = "2024-03-04T10:00:00.5+01:00";
    put(fraction, "uuid", "fraction");
    put(fraction, "start", fraction);
    put(fraction, "end", "2024-03-05T9:30:00+01:00");
    const std::string manyTags = "2024-03-04T11:00:00+01:00";
    put(manyTags, "uuid", "many tags");
    put(manyTags, "start", manyTags);
    put(manyTags, "end", "2024-03-04T12:00:00+01:00");
    for (int t = 0; t < 300; ++t) {
      ASSERT_TRUE(raw->SetValue({"recent", manyTags, "tags"}, std::to_string(t),
                                "long tag " + std::to_string(t) + std::string(30, 'x'))
                      .ok());
    }
    const std::string manyKeys = "2024-03-04T13:00:00+01:00";
    put(manyKeys, "uuid", "many keys");
    put(manyKeys, "start", manyKeys);
    put(manyKeys, "end", "2024-03-04T14:00:00+01:00");
    ASSERT_TRUE(raw->SetValue({"recent", manyKeys, "tags"}, "0", "b").ok());
    for (int k = 0; k < 400; ++k) put(manyKeys, ("x" + std::to_string(k)).c_str(), "filler");
  }

  // Two running entries damaged in their bytes, one in its tags, the other
  // in its page; `good` keeps the file as it was.
  void damageTwoRunningEntries(const Time& now) {
    const Time hurtTags = now.add(platform::kHour * -3), hurtPage = now.add(platform::kHour * -4);
    reopen(&fast);
    save(Entry("hurt tags", hurtTags, Time::Zero(), {"a", "hurt"}));
    save(Entry("hurt page", hurtPage, Time::Zero(), {"b", "hurt"}));
    kdb.reset();
    good = mainBytes();
    std::string d = good;
    const size_t p = kv::GetU32(good.data() + 24);  // the page size the file records
    const uint64_t tagsPage =
        kv::testing::BucketPage(good, {"current", platform::FormatTimestamp(hurtTags)});
    const uint64_t entryPage =
        kv::testing::BucketPage(good, {"current", platform::FormatTimestamp(hurtPage)});
    ASSERT_NE(tagsPage, 0u);
    ASSERT_NE(entryPage, 0u);
    const size_t tags = kv::testing::ValueOffset(good, tagsPage, "tags") + kv::kBucketHeaderSize;
    kv::PutU16(d.data() + tags + 8, kv::kBranchPage);  // the inline image
    kv::PutU16(d.data() + entryPage * p + 8, kv::kFreelistPage);
    kv::testing::WriteFileBytes(dir.File("kavo.db"), d);
    reopen(&fast);
  }

  void TearDown() override {
    kdb.reset();
    if (!good.empty()) kv::testing::WriteFileBytes(dir.File("kavo.db"), good);
    KavoDBTest::TearDown();
  }

  store::kv::Options fast;
  std::string good;
  std::mt19937_64 rng{26};
};

TEST_F(SelectTest, KeepsWhatFilteringTheWholeLoadKeeps) {
  const Time now = Time::FromCalendar(2024, 3, 5, 14, 0, 0, 0, Zone::Local());
  storeHistory(now);
  kdb.reset();
  storeOddEntries();
  damageTwoRunningEntries(now);

  const platform::Duration today = TodayThreshold(now);
  const Time from = now.add(platform::kHour * -50);
  const Time to = now.add(platform::kHour * -6);
  struct Rule {
    const char* name;
    std::function<bool(const EntryView&)> walked;
    std::function<bool(const TimeEntry&)> loaded;
  };
  auto rule = [](const char* name, auto judge) { return Rule{name, judge, judge}; };
  const Rule rules[] = {
      rule("everything", [](const auto&) { return true; }),
      rule("nothing", [](const auto&) { return false; }),
      rule("ended today or running",
           [&](const auto& e) { return e.EndsToday(now, today) || e.IsRunning(); }),
      rule("tagged b", [](const auto& e) { return e.HasTag("b"); }),
      rule("tagged a and c in a period",
           [&](const auto& e) {
             return e.HasTag("a") && e.HasTag("c") && e.GetStart().after(from) &&
                    e.GetEnd().before(to);
           }),
      rule("a tag beyond the first page",
           [](const auto& e) { return e.HasTag("long tag 299" + std::string(30, 'x')); }),
  };
  auto whole = LoadDatabase(dir.path(), "kavo.db", "kavoarch.db", out, &fast);
  ASSERT_TRUE(whole.ok());
  int kept = 0;
  for (int selector : {TypeNoArchive, TypeAll, TypeCurrent, TypeRecent, TypeArchive}) {
    SCOPED_TRACE(selector);
    const size_t faults0 = whole.value->ReadFaults();
    const TimeEntryCollection& all = whole.value->LoadTimeEntryCollection(selector);
    const size_t loadFaults = whole.value->ReadFaults() - faults0;
    for (const Rule& r : rules) {
      SCOPED_TRACE(r.name);
      const size_t walkFaults0 = kdb->ReadFaults();
      const TimeEntryCollection selected = kdb->SelectTimeEntries(selector, std::nullopt, r.walked);
      EXPECT_EQ(kdb->ReadFaults() - walkFaults0, loadFaults);
      const std::vector<std::string> got = Wholes(selected);
      EXPECT_EQ(got, Wholes(filterLoad(all, r.loaded)));
      kept += static_cast<int>(got.size());
      // With a bound, the same among the entries that start after it.
      const std::vector<std::string> later =
          Wholes(filterLoad(kdb->SelectTimeEntries(selector, from, r.walked),
                            [&](const TimeEntry& e) { return e.GetStart().after(from); }));
      EXPECT_EQ(later, Wholes(filterLoad(all, [&](const TimeEntry& e) {
                  return r.loaded(e) && e.GetStart().after(from);
                })));
    }
    // The tags, straight from the walk: those of the load's entries.
    std::set<std::string> loadedTags;
    for (const TimeEntry& e : all) {
      for (const std::string& tag : e.GetTags()->List()) loadedTags.insert(tag);
    }
    const size_t tagFaults0 = kdb->ReadFaults();
    EXPECT_EQ(kdb->DistinctTags(selector),
              std::vector<std::string>(loadedTags.begin(), loadedTags.end()));
    EXPECT_EQ(kdb->ReadFaults() - tagFaults0, loadFaults);
  }
  // The damage was met: two unreadable entries in "current", three in
  // "recent", each counted by every selector that reads it; and entries
  // were kept.
  EXPECT_EQ(whole.value->ReadFaults(), 5u + 5 + 2 + 3);
  EXPECT_GT(kept, 500);
}

}  // namespace
}  // namespace kavo::timeentries
