// Loading a whole category in one pass finds exactly what reading its
// entries one by one finds: the same entries, in the same order, so with
// the same numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/time.h"
#include "platform/timestamp.h"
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

TEST_F(KavoDBTest, OnePassLoadsWhatEntryByEntryReadingFinds) {
  store::kv::Options fast;
  fast.no_sync = true;
  reopen(&fast);
  // Starts in four zones (Berlin's local time on both sides of its summer
  // time change, UTC, +05:30, -08:00), every tag count from 0 to 12, some
  // running.
  const Zone zones[] = {Zone::Local(), Zone::UTC(), Zone::Fixed(5 * 3600 + 1800),
                        Zone::Fixed(-8 * 3600)};
  std::vector<TimeEntry> saved;
  for (int i = 0; i < 260; ++i) {
    const Time start = Time::FromUnix(1709000000 + 37 * 3600LL * i).in(zones[i % 4]);
    Tags tags;
    for (int t = 0; t < i % 13; ++t) tags.push_back("tag" + std::to_string((i + t) % 20));
    const bool running = i % 50 == 7;
    saved.push_back(Entry("uuid-" + std::to_string(i), start,
                          running ? Time::Zero() : start.add(platform::kMinute * (10 + i % 90)),
                          tags));
    save(saved.back());
  }
  // One entry that cannot be read: its start is no timestamp text.
  auto raw = this->raw("kavo.db");
  ASSERT_TRUE(raw->SetValue({"recent", "2024-02-01T00:00:00Z"}, "uuid", "unreadable").ok());
  ASSERT_TRUE(raw->SetValue({"recent", "2024-02-01T00:00:00Z"}, "start", "no time").ok());
  ASSERT_TRUE(
      raw->SetValue({"recent", "2024-02-01T00:00:00Z"}, "end", "0001-01-01T00:00:00Z").ok());
  raw.reset();
  reopen(&fast);

  // Entry by entry: the bucket names of each category, greatest first.
  std::vector<TimeEntry> oneByOne;
  for (int category : {TypeCurrent, TypeRecent}) {
    std::vector<std::string> names = bucketsIn("kavo.db", TypeToString(category));
    std::sort(names.begin(), names.end(), std::greater<>());
    for (const std::string& name : names) {
      auto e = kdb->dbGetTimeEntry(category, name);
      if (e.ok()) oneByOne.push_back(e.value);
    }
  }
  const TimeEntryCollection& onePass = kdb->LoadTimeEntryCollection(TypeNoArchive);
  ASSERT_EQ(onePass.Length(), static_cast<int>(oneByOne.size()));
  ASSERT_EQ(oneByOne.size(), saved.size());  // all but the unreadable one
  for (size_t n = 0; n < oneByOne.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Whole(*onePass.Get(static_cast<int>(n))), Whole(oneByOne[n]));
    EXPECT_EQ(onePass.Index(oneByOne[n]), static_cast<int>(n));  // its number
  }
  // And both are what was saved, tags in the order given.
  for (const TimeEntry& s : saved) {
    const int n = onePass.Index(s);
    ASSERT_GE(n, 0) << s.String();
    EXPECT_EQ(Whole(*onePass.Get(n)), Whole(s));
  }
}

}  // namespace
}  // namespace kavo::timeentries
