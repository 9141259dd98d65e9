/*
 * Tests of a single time entry: creation with its checks, tag changes, what copies share,
 * equality, the "today" rule and the text form. CreateTimeEntry is tested for its errors, while
 * most other tests call the constructor directly to set the uuid and times they need. Explicit
 * zones or a pinned local zone keep the results independent of the machine's own zone. The today
 * tests pass "now" in as an argument, so no clock is read.
 */
#include "timeentries/timeentry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/testing/pin_zone.h"
#include "platform/zone.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using platform::Zone;

// A fixed offset of 3600 seconds, so expected texts show +01:00 whatever the local zone is.
const Zone kCET = Zone::Fixed(3600);

Time At(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s = 0, Zone zone = kCET) {
  return Time::FromCalendar(y, mo, d, h, mi, s, 0, zone);
}

std::shared_ptr<TagCollection> Tags(std::vector<std::string> tags) {
  return std::make_shared<TagCollection>(std::move(tags));
}

// Tells whether `s` has the 36-character form 8-4-4-4-12 in lower-case hex, with dashes at 8, 13,
// 18 and 23. Index 14 starts the third group and must be '4', the mark of a random (version 4)
// uuid. The variant digit at index 19 is checked only for being hex.
bool IsUUIDText(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = s[i];
    // A dash position accepts only '-', and the others only 0-9 or a-f, so an upper-case uuid is
    // refused.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return s[14] == '4';
}

// Each case gives a start, an end and the expected error. A zero end means running and passes; any
// other end must be strictly later than the start, compared as instants, so an equal end fails
// even when shown in another zone. A zero start is reported first, whatever the end is.
TEST(CreateTimeEntryTest, ChecksStartAndEnd) {
  const Time start = At(2024, 3, 5, 9, 0);
  struct Case {
    const char* name;
    Time start, end;
    const char* error;  // nullptr: succeeds
  };
  const Case cases[] = {
      {"running", start, Time::Zero(), nullptr},
      {"finished", start, At(2024, 3, 5, 10, 30), nullptr},
      {"one ns later", start, start.add(platform::kNanosecond), nullptr},
      {"zero start", Time::Zero(), At(2024, 3, 5, 10, 30), "No start time given"},
      {"zero start and end", Time::Zero(), Time::Zero(), "No start time given"},
      {"equal", start, start, "End time is before start time"},
      {"equal in another zone", start, start.utc(), "End time is before start time"},
      {"before", start, At(2024, 3, 5, 8, 59), "End time is before start time"},
      // 08:30Z is 09:30 at +01:00: later as an instant although its clock reads earlier.
      {"later instant, earlier clock", start, At(2024, 3, 5, 8, 30, 0, Zone::UTC()), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Result<TimeEntry> r = CreateTimeEntry(c.start, c.end, Tags({}));
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok()) << r.err.message();
      EXPECT_EQ(r.value.GetStart(), c.start);
      EXPECT_EQ(r.value.GetEnd(), c.end);
      EXPECT_EQ(r.value.IsRunning(), c.end.isZero());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.err.message(), c.error);
    }
  }
}

TEST(CreateTimeEntryTest, FreshUUIDAndCallersTagCollection) {
  auto tags = Tags({"work"});
  platform::Result<TimeEntry> a = CreateTimeEntry(At(2024, 3, 5, 9, 0), Time::Zero(), tags);
  platform::Result<TimeEntry> b = CreateTimeEntry(At(2024, 3, 5, 9, 0), Time::Zero(), tags);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(IsUUIDText(a.value.GetUUID())) << a.value.GetUUID();
  EXPECT_NE(a.value.GetUUID(), b.value.GetUUID());
  EXPECT_EQ(a.value.GetTags().get(), tags.get());  // the collection itself, not a copy

  // A null collection is replaced by an empty one, so callers can use GetTags() without a null
  // check.
  platform::Result<TimeEntry> none = CreateTimeEntry(At(2024, 3, 5, 9, 0), Time::Zero(), nullptr);
  ASSERT_TRUE(none.ok());
  ASSERT_NE(none.value.GetTags(), nullptr);
  EXPECT_EQ(none.value.GetTags()->Length(), 0);
}

TEST(TimeEntryTest, TagOperations) {
  // The constructor keeps the repeated "work" as given; only AddTag avoids adding a tag that is
  // already there.
  TimeEntry e("u", At(2024, 3, 5, 9, 0), Time::Zero(), Tags({"work", "x", "work"}));
  e.AddTag("work");  // present: unchanged
  EXPECT_EQ(e.GetTags()->List(), (std::vector<std::string>{"work", "x", "work"}));
  e.AddTag("Work");  // case matters
  EXPECT_TRUE(e.HasTag("Work"));
  EXPECT_FALSE(e.HasTag("WORK"));
  e.RemoveTag("work");  // the first only
  EXPECT_EQ(e.GetTags()->List(), (std::vector<std::string>{"x", "work", "Work"}));
  e.RemoveTag("absent");
  EXPECT_EQ(e.GetTags()->Length(), 3);
}

// Copying duplicates the times but only the pointer to the tags. A tag added through `b` therefore
// shows in `a`, while the end set on `b` leaves `a` running. The two remain equal because the uuid
// is the same.
TEST(TimeEntryTest, CopiesShareTagsButNotTimes) {
  TimeEntry a("u", At(2024, 3, 5, 9, 0), Time::Zero(), Tags({}));
  TimeEntry b = a;
  b.AddTag("work");
  b.SetEnd(At(2024, 3, 5, 10, 0));
  EXPECT_TRUE(a.HasTag("work"));
  EXPECT_TRUE(a.IsRunning());
  EXPECT_FALSE(b.IsRunning());
  EXPECT_TRUE(a.Equals(b));
}

TEST(TimeEntryTest, EqualsComparesOnlyTheUUID) {
  TimeEntry a("u1", At(2024, 3, 5, 9, 0), Time::Zero(), Tags({"a"}));
  TimeEntry same("u1", At(2020, 1, 1, 0, 0), At(2020, 1, 1, 1, 0), Tags({}));
  // Everything but the uuid is taken from `a`, so the uuid alone must make them unequal.
  TimeEntry other("u2", a.GetStart(), a.GetEnd(), a.GetTags());
  EXPECT_TRUE(a.Equals(same));
  EXPECT_FALSE(a.Equals(other));
  EXPECT_TRUE(TimeEntry().Equals(TimeEntry()));  // empty uuids are equal texts
}

TEST(TimeEntryTest, DefaultEntryHasEmptyTagsAndZeroTimes) {
  TimeEntry e;
  ASSERT_NE(e.GetTags(), nullptr);
  EXPECT_EQ(e.GetTags()->Length(), 0);
  EXPECT_TRUE(e.GetStart().isZero());
  EXPECT_TRUE(e.IsRunning());
  TimeEntry null_tags("u", At(2024, 3, 5, 9, 0), Time::Zero(), nullptr);
  EXPECT_NE(null_tags.GetTags(), nullptr);
}

class TodayTest : public ::testing::Test {
 protected:
  // POSIX zone text: +01:00 in winter, with summer time from the last Sunday in March to the last
  // Sunday in October. The dates around 5 March 2024 used below are therefore at +01:00.
  void SetUp() override { platform::testing::PinZone("CET-1CEST,M3.5.0,M10.5.0/3"); }
};

// "Today" means strictly later than now minus its hours and minutes. The seconds are not taken
// off, so the limit carries now's seconds instead of lying at midnight. There is no upper limit: a
// time next year counts as well.
TEST_F(TodayTest, ThresholdIsNowsHourAndMinute) {
  // 10:30:45 local; the threshold is 10:30:00 back from now, i.e. 00:00:45.
  const Time now = At(2024, 3, 5, 10, 30, 45, Zone::Local());
  struct Case {
    const char* name;
    Time t;
    bool today;
  };
  const Case cases[] = {
      {"00:00:30 same day (10:30:15 ago)", At(2024, 3, 5, 0, 0, 30, Zone::Local()), false},
      {"00:00:45 same day (exactly the threshold)", At(2024, 3, 5, 0, 0, 45, Zone::Local()), false},
      {"00:00:46 same day", At(2024, 3, 5, 0, 0, 46, Zone::Local()), true},
      {"10:30:45, now", now, true},
      {"yesterday 23:59", At(2024, 3, 4, 23, 59, 0, Zone::Local()), false},
      {"later today", At(2024, 3, 5, 18, 0, 0, Zone::Local()), true},
      {"next year", At(2025, 1, 1, 9, 0, 0, Zone::Local()), true},
      {"same instant shown in UTC", At(2024, 3, 5, 9, 0, 0, Zone::UTC()), true},
      {"zero point in time", Time::Zero(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same time is tried as a start and then as an end, since both methods follow one rule.
    // With a zero end, EndsToday is false: a running entry has not ended today.
    TimeEntry starts("u", c.t, Time::Zero(), nullptr);
    EXPECT_EQ(starts.StartsToday(now), c.today);
    TimeEntry ends("u", At(2000, 1, 1, 0, 0), c.t, nullptr);
    EXPECT_EQ(ends.EndsToday(now), c.today);
  }
  // "now" counts in the local zone, whatever zone it is shown in:
  // 09:30:45Z is 10:30:45 at +01:00.
  TimeEntry e("u", At(2024, 3, 5, 0, 0, 30, Zone::Local()), Time::Zero(), nullptr);
  EXPECT_FALSE(e.StartsToday(now.utc()));
  // This is the telling case. Taking 9 hours 30 from the UTC clock reading would put the limit at
  // 00:00:45Z, which is 01:00:45 local, and 00:00:46 local would wrongly fall before it.
  EXPECT_TRUE(TimeEntry("u", At(2024, 3, 5, 0, 0, 46, Zone::Local()), Time::Zero(), nullptr)
                  .StartsToday(now.utc()));
}

// At 00:00:59 the hour and minute are both 0, so nothing is taken off and the limit is now itself.
// An entry from 00:00:10 the same day is not today, nor is one at exactly now; one second later
// is.
TEST_F(TodayTest, JustAfterMidnightOnlyTheFutureIsToday) {
  const Time now = At(2024, 3, 5, 0, 0, 59, Zone::Local());
  EXPECT_FALSE(TimeEntry("u", At(2024, 3, 5, 0, 0, 10, Zone::Local()), Time::Zero(), nullptr)
                   .StartsToday(now));
  EXPECT_FALSE(TimeEntry("u", now, Time::Zero(), nullptr).StartsToday(now));
  EXPECT_TRUE(TimeEntry("u", now.add(platform::kSecond), Time::Zero(), nullptr).StartsToday(now));
}

// The form is start, end, tags, uuid, with absent parts left out. No tags means no brackets, and
// an empty uuid means no parentheses. "Running" stands after the tags, not in the end's place.
// Each time is written in its own zone, so the last case shows Z where the first shows +01:00.
TEST(TimeEntryStringTest, Forms) {
  const Time start = At(2024, 3, 5, 9, 0);
  const Time end = At(2024, 3, 5, 10, 30);
  struct Case {
    TimeEntry entry;
    const char* text;
  };
  const Case cases[] = {
      {TimeEntry("U", start, end, Tags({"work"})),
       "2024-03-05T09:00:00+01:00 - 2024-03-05T10:30:00+01:00 [ work ] (U)"},
      {TimeEntry("U", start, Time::Zero(), Tags({})), "2024-03-05T09:00:00+01:00 Running (U)"},
      {TimeEntry("", start, Time::Zero(), Tags({"work", "meeting"})),
       "2024-03-05T09:00:00+01:00 [ work meeting ] Running"},
      {TimeEntry("", start.utc(), end.utc(), Tags({})),
       "2024-03-05T08:00:00Z - 2024-03-05T09:30:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.entry.String(), c.text);
}

}  // namespace
}  // namespace kavo::timeentries
