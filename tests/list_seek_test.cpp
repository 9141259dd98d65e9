// A listing whose period has a first point in time reads only the entries
// stored where a start after it can be. What it prints must be what the
// listing of the whole load prints, line by line: over random histories in
// zones from -12:00 to +14:00, with starts in other offsets, entries that
// span days and both changes of summer time, for every period word and a
// few hundred random ranges, in the main database and the archive. So must
// the default listing and the tags, judged while the files are walked.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/helpers_testing.h"
#include "cmd/startup.h"
#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "store/db.h"
#include "timeentries/model.h"
#include "timeentries/tag_collection.h"
#include "timeentries/timeentry.h"

namespace kavo::testing {
namespace {

using platform::Time;
using platform::Zone;
using timeentries::KavoDB;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One invocation's state over the configuration home `home`, started up.
std::unique_ptr<cmd::testing::TestApp> StartedApp(const std::string& home, const Time& now) {
  auto t = std::make_unique<cmd::testing::TestApp>(now);
  t->env.set("XDG_CONFIG_HOME", home);
  const platform::Error err = cmd::initialize(t->app);
  EXPECT_TRUE(err.ok()) << t->out.str();
  return err.ok() ? std::move(t) : nullptr;
}

std::string Listed(cmd::testing::TestApp& t, const Time& now,
                   const std::vector<std::string>& args) {
  t.clock.set(now);
  t.out.str("");
  EXPECT_EQ(cmd::cmdPrintList(t.app, args), 0);
  return t.out.str();
}

// The instants in [from, to) at which the local offset changes, to the
// hour.
std::vector<Time> OffsetChanges(const Time& from, const Time& to) {
  std::vector<Time> changes;
  for (Time t = from; t.before(to); t = t.add(platform::kHour)) {
    if (t.local().offset() != t.add(platform::kHour).local().offset()) {
      changes.push_back(t.add(platform::kHour));
    }
  }
  return changes;
}

class ListSeekTest : public ::testing::Test {
 protected:
  // A random point in time within `days` of `around`.
  Time near(const Time& around, int64_t days) {
    const int64_t span = days * 86400;
    return around.add(platform::kSecond *
                      (static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * span + 1)) - span));
  }

  // Stores `count` random entries, half of them within a week of one of
  // `nows`, the rest anywhere in the year and a half before the last.
  void storeHistory(const std::string& dir, int count, const std::vector<Time>& nows) {
    std::ostringstream sink;
    store::kv::Options fast;
    fast.no_sync = true;
    auto db = timeentries::LoadDatabase(dir, "kavo.db", "kavoarch.db", sink, &fast);
    ASSERT_TRUE(db.ok()) << db.err.message();
    KavoDB::Hold hold(*db.value);  // one open for all the saves
    const std::vector<std::string> tagSet{"a", "b", "c"};
    for (int i = 0; i < count; ++i) {
      Time start = rng() % 2 ? near(nows[rng() % nows.size()], 7)
                             : near(nows.back().add(platform::kHour * (-24 * 270)), 270);
      if (rng() % 3 == 0) {
        // Any offset from -12:00 to +14:00, to the minute.
        start = start.in(Zone::Fixed(static_cast<int>(rng() % (26 * 60 + 1)) * 60 - 12 * 3600));
      } else {
        start = start.local();
      }
      const int kind = static_cast<int>(rng() % 10);
      Time end;  // running
      if (kind > 0) {
        // Minutes, hours, or days: many entries end on another day.
        const int64_t scale = kind < 6 ? 180 : kind < 9 ? 30 * 60 : 4 * 24 * 60;
        end = start.add(platform::kMinute *
                        (1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(scale))));
        if (rng() % 2) end = end.local();
      }
      std::vector<std::string> tags;
      for (const std::string& tag : tagSet) {
        if (rng() % 2) tags.push_back(tag);
      }
      auto entry = timeentries::CreateTimeEntry(start, end,
                                                std::make_shared<timeentries::TagCollection>(tags));
      ASSERT_TRUE(entry.ok());
      const int category = kind == 0        ? timeentries::TypeCurrent
                           : rng() % 5 == 0 ? timeentries::TypeArchive
                                            : timeentries::TypeRecent;
      // Two starts with one text clash: the second is refused, as kavo
      // refuses it.
      (void)db.value->SaveTimeEntryType(category, entry.value);
    }
  }

  // A typed time at `t` in one of the forms a range takes (none with "-").
  std::string typed(const Time& t) {
    switch (rng() % 5) {
      case 0:
        return platform::FormatTime(t.local(), "YYYYMMDDThh:mm");
      case 1:
        return platform::FormatTime(t.local(), "MM/DD/YYYY hh:mm");
      case 2:
        return platform::FormatTime(t.local(), "YYYYMMDD");
      case 3:
        return platform::FormatTime(t.utc(), "DD Mon YY hh:mm") + " UTC";
      default:
        return platform::FormatTime(t.local(), "hh:mm");  // today at
    }
  }

  std::mt19937_64 rng{19};
};

TEST_F(ListSeekTest, PrintsWhatTheWholeLoadPrints) {
  // Summer time in the north and (by half an hour) in the south, +14:00
  // and -12:00 all year.
  const char* zones[] = {"Europe/Berlin", "Australia/Lord_Howe", "Pacific/Kiritimati",
                         "Etc/GMT+12"};
  int listings = 0, withEntries = 0;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    cmd::testing::PinZone(zone);
    const Time last = Time::FromCalendar(2024, 11, 20, 12, 0, 0, 0, Zone::Local());
    // The days of the last two offset changes and the days after them
    // (none in some zones), a Sunday that is a first of the month, the
    // first of January, and a plain day; each at a random time of day.
    std::vector<Time> nows;
    std::vector<Time> changes = OffsetChanges(last.addDate(-1, 0, 0), last);
    if (changes.size() > 2) changes.erase(changes.begin(), changes.end() - 2);
    for (const Time& change : changes) {
      nows.push_back(change);
      nows.push_back(change.addDate(0, 0, 1));
    }
    for (const Time& day : {Time::FromCalendar(2024, 9, 1, 0, 0, 0, 0, Zone::Local()),
                            Time::FromCalendar(2024, 1, 1, 0, 0, 0, 0, Zone::Local()), last}) {
      nows.push_back(day);
    }
    for (Time& now : nows) now = now.add(platform::kSecond * static_cast<int64_t>(rng() % 86400));

    cmd::testing::TempDir home;
    auto seeking = StartedApp(home.path(), last);
    ASSERT_NE(seeking, nullptr);
    storeHistory(seeking->app.gdb->Path(), 300, nows);
    // The same files, with everything loaded first, as the listing of the
    // whole load (a process that has loaded everything lists from that).
    auto whole = StartedApp(home.path(), last);
    ASSERT_NE(whole, nullptr);
    whole->app.gdb->LoadTimeEntryCollection(timeentries::TypeNoArchive);
    whole->app.gdb->LoadTimeEntryCollection(timeentries::TypeArchive);

    for (const Time& now : nows) {
      SCOPED_TRACE(platform::FormatTimestamp(now));
      std::vector<std::vector<std::string>> argLists;
      for (const char* word : {":day", ":week", ":month", ":year"}) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{word}, {"+a", word}, {word, "+b", "+c", "archive"}}) {
          argLists.push_back(args);
        }
      }
      for (int r = 0; r < 14; ++r) {
        const Time from = near(now, 20);
        std::string range = typed(from) + "-";
        if (rng() % 5 != 0) range += typed(near(from.add(platform::kHour * 24 * 5), 5));
        std::vector<std::string> args{range};
        if (rng() % 4 == 0) args.push_back("arch");
        if (rng() % 4 == 0) args.insert(args.begin(), "+a");
        argLists.push_back(args);
      }
      for (const std::vector<std::string>& args : argLists) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const std::string got = Listed(*seeking, now, args);
        ASSERT_EQ(Lines(got), Lines(Listed(*whole, now, args)));
        ++listings;
        withEntries += got.rfind("No timers found", 0) != 0;
      }
    }
    // The seeking listings loaded nothing whole.
    EXPECT_EQ(seeking->app.gdb->LoadedCollection(timeentries::TypeNoArchive), nullptr);
    EXPECT_EQ(seeking->app.gdb->LoadedCollection(timeentries::TypeArchive), nullptr);
  }
  EXPECT_GT(listings, 450);
  EXPECT_GT(withEntries, listings / 2);
}

TEST_F(ListSeekTest, DefaultListingsAndTagsPrintWhatTheWholeLoadPrints) {
  cmd::testing::PinZone("Europe/Berlin");
  const Time last = Time::FromCalendar(2024, 11, 20, 12, 0, 0, 0, Zone::Local());
  // Just after midnight, late in the day, and on the day summer time ended.
  const std::vector<Time> nows{last, Time::FromCalendar(2024, 11, 21, 0, 30, 0, 0, Zone::Local()),
                               Time::FromCalendar(2024, 11, 20, 23, 50, 0, 0, Zone::Local()),
                               Time::FromCalendar(2024, 10, 27, 15, 0, 0, 0, Zone::Local())};
  cmd::testing::TempDir home;
  auto walking = StartedApp(home.path(), last);
  ASSERT_NE(walking, nullptr);
  storeHistory(walking->app.gdb->Path(), 300, nows);
  {
    // An entry that cannot be read, ending today with a tag of its own:
    // left out of both alike.
    auto raw = store::DB::Open(walking->app.gdb->Path() + "kavo.db", 0600, nullptr);
    ASSERT_TRUE(raw.ok());
    const std::string name = platform::FormatTimestamp(last.add(platform::kHour * -1));
    const store::BucketPath entry{"recent", name};
    ASSERT_TRUE(raw.value->SetValue(entry, "uuid", "unreadable").ok());
    ASSERT_TRUE(raw.value->SetValue(entry, "start", name + " and more").ok());
    ASSERT_TRUE(raw.value->SetValue(entry, "end", platform::FormatTimestamp(last)).ok());
    ASSERT_TRUE(raw.value->SetValue({"recent", name, "tags"}, "0", "lost").ok());
  }
  auto whole = StartedApp(home.path(), last);
  ASSERT_NE(whole, nullptr);
  whole->app.gdb->LoadTimeEntryCollection(timeentries::TypeNoArchive);
  whole->app.gdb->LoadTimeEntryCollection(timeentries::TypeArchive);

  int withEntries = 0;
  for (const Time& now : nows) {
    SCOPED_TRACE(platform::FormatTimestamp(now));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"+a"}, {"+b", "+c"}, {"+lost"}, {"arch"}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      const std::string got = Listed(*walking, now, args);
      EXPECT_EQ(Lines(got), Lines(Listed(*whole, now, args)));
      withEntries += got.rfind("No timers found", 0) != 0;
    }
  }
  EXPECT_GT(withEntries, 8);
  auto tags = [](cmd::testing::TestApp& t) {
    t.out.str("");
    EXPECT_EQ(cmd::cmdListTags(t.app, {}), 0);
    return t.out.str();
  };
  EXPECT_EQ(tags(*walking), "a\nb\nc\n");
  EXPECT_EQ(tags(*whole), "a\nb\nc\n");
  // The walks loaded nothing whole.
  EXPECT_EQ(walking->app.gdb->LoadedCollection(timeentries::TypeNoArchive), nullptr);
  EXPECT_EQ(walking->app.gdb->LoadedCollection(timeentries::TypeArchive), nullptr);
  EXPECT_GT(walking->app.gdb->ReadFaults(), 0u);
}

}  // namespace
}  // namespace kavo::testing
