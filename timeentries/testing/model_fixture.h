#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/testing/pin_zone.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "store/db.h"
#include "store/testing/structure_check.h"
#include "timeentries/model.h"
#include "timeentries/timeentry.h"

namespace kavo::timeentries::testing {

using Tags = std::vector<std::string>;

// 2024-03-05 (a Tuesday) at hh:mm in the pinned local zone (Europe/Berlin,
// +01:00 in March).
inline platform::Time At(int hour, int minute, int day = 5) {
  return platform::Time::FromCalendar(2024, 3, day, hour, minute, 0, 0, platform::Zone::Local());
}

inline TimeEntry Entry(std::string uuid, platform::Time start, platform::Time end, Tags tags = {}) {
  return TimeEntry(std::move(uuid), std::move(start), std::move(end),
                   std::make_shared<TagCollection>(std::move(tags)));
}

inline std::vector<std::string> UUIDs(const std::vector<TimeEntry>& entries) {
  std::vector<std::string> out;
  for (const TimeEntry& e : entries) out.push_back(e.GetUUID());
  return out;
}
inline std::vector<std::string> UUIDs(const TimeEntryCollection& c) { return UUIDs(c.List()); }

// Everything of an entry that a listing or a save can see, as one text:
// for comparing entries read two ways.
inline std::string Whole(const TimeEntry& e) {
  return e.String() + " offsets " + std::to_string(e.GetStart().offset()) + " " +
         std::to_string(e.GetEnd().offset()) + " kinds " +
         std::to_string(static_cast<int>(e.GetStart().zone().kind())) +
         std::to_string(static_cast<int>(e.GetEnd().zone().kind())) + " ns " +
         std::to_string(e.GetStart().nanosecond()) + " tags " +
         std::to_string(e.GetTags()->Length());
}

// A time-entry database in a fresh directory, with the local zone pinned.
// Every file it leaves must pass the store's structural check.
class KavoDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::PinZone("Europe/Berlin");
    ASSERT_FALSE(dir.path().empty());
    reopen();
  }
  void TearDown() override {
    kdb.reset();
    for (const char* name : {"kavo.db", "kavoarch.db"}) {
      store::testing::ExpectSoundStoreFile(dir.File(name));
    }
  }

  // A fresh KavoDB on the same files (an empty cache), as a new process.
  void reopen(const store::kv::Options* options = nullptr) {
    kdb.reset();
    auto loaded = LoadDatabase(dir.path(), "kavo.db", "kavoarch.db", out, options);
    ASSERT_TRUE(loaded.ok()) << loaded.err.message();
    kdb = std::move(loaded.value);
  }

  // Empty files again: both removed, then LoadDatabase as at first run.
  void fresh(const store::kv::Options* options = nullptr) {
    kdb.reset();
    std::error_code ec;
    for (const char* name : {"kavo.db", "kavoarch.db"}) std::filesystem::remove(dir.File(name), ec);
    reopen(options);
  }

  void save(const TimeEntry& e) { ASSERT_TRUE(kdb->SaveTimeEntry(e).ok()) << e.String(); }

  // Direct access to a file's buckets, bypassing KavoDB. The handle holds
  // the file's lock: drop it before kdb uses the file.
  std::shared_ptr<store::DB> raw(const char* name) {
    auto opened = store::DB::Open(dir.File(name), 0600, nullptr);
    EXPECT_TRUE(opened.ok()) << opened.err.message();
    return std::move(opened.value);
  }
  std::vector<std::string> bucketsIn(const char* file, const std::string& bucket) {
    return raw(file)->GetBucketList({bucket}).value;
  }
  std::string mainBytes() { return store::testing::ReadFileBytes(dir.File("kavo.db")); }
  std::string archiveBytes() { return store::testing::ReadFileBytes(dir.File("kavoarch.db")); }

  // The stored entry as a comparable text, or the reading error.
  std::string stored(int category, const platform::Time& start) {
    auto e = kdb->dbGetTimeEntry(category, platform::FormatTimestamp(start));
    if (!e.ok()) return "error: " + e.err.message();
    return e.value.String();
  }

  store::testing::TempDir dir;
  std::ostringstream out;
  std::unique_ptr<KavoDB> kdb;
};

}  // namespace kavo::timeentries::testing
