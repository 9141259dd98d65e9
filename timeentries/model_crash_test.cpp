// Cuts the power at random moments of a series of entry changes, keeping a
// random subset of the writes that were not synced yet, and shows that
// afterwards every entry in both files is whole (uuid, start, end and all
// its tags, as one save wrote them) or absent.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_memory.h"
#include "platform/testing/crash_file_system.h"
#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "timeentries/testing/entry_check.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using testing::At;
using testing::Entry;
using testing::Tags;

const char* const kDir = "/crash";

// Every whole state an entry had, by uuid: its end text and tags.
using Versions = std::map<std::string, std::set<std::pair<std::string, Tags>>>;

// The series: saves of new entries (running and finished, with tags long
// enough to split and grow pages), tag changes, stops, archiving, removal
// and a change of an archived entry. Each state is noted before it is
// written, since a cut may leave it. Stops at the first failure.
void Series(KavoDB& k, Versions& versions) {
  std::vector<TimeEntry> entries;
  auto note = [&](const TimeEntry& e) {
    versions[e.GetUUID()].emplace(platform::FormatTimestamp(e.GetEnd()), e.GetTags()->List());
  };
  std::vector<std::function<Error()>> steps;
  for (int i = 0; i < 24; ++i) {
    Tags tags;
    for (int t = 0; t < 6; ++t)
      tags.push_back("tag" + std::to_string(t) + std::string(static_cast<size_t>(30 + i), 'x'));
    const Time start = At(i % 12 + 6, i, 4 + i / 12);
    entries.push_back(
        Entry("u" + std::to_string(i), start,
              i % 3 == 0 ? Time::Zero() : start.add(platform::Duration(int64_t{600} * 1000000000)),
              tags));
  }
  for (TimeEntry& e : entries) {
    steps.push_back([&] {
      note(e);
      return k.SaveNewTimeEntry(e);
    });
  }
  for (size_t i = 0; i < entries.size(); i += 3) {
    TimeEntry& e = entries[i];
    steps.push_back([&] {  // mod +extra of a running entry
      e.AddTag("extra");
      note(e);
      return k.SaveTimeEntry(e);
    });
    steps.push_back([&] {  // stop
      e.SetEnd(e.GetStart().add(platform::Duration(int64_t{900} * 1000000000)));
      note(e);
      return k.UpdateTimeEntry(e);
    });
  }
  for (size_t i = 1; i < entries.size(); i += 2) {
    steps.push_back([&, i] { return k.ArchiveTimeEntry(entries[i]); });
  }
  steps.push_back([&] {  // mod of an archived entry, written back to the archive
    entries[1].RemoveTag(entries[1].GetTags()->List().front());
    note(entries[1]);
    return k.SaveTimeEntryType(TypeArchive, entries[1]);
  });
  for (size_t i = 2; i < entries.size(); i += 4) {
    steps.push_back([&, i] { return k.RemoveTimeEntry(entries[i]); });
  }
  for (const auto& step : steps) {
    if (step()) return;
  }
}

// What is wrong with the entries both files hold, judged by the states
// the series wrote.
std::string CheckEntries(platform::FileSystem& fs, const Versions& versions) {
  return testing::CheckStoredEntries(
      kDir, &fs,
      [&](const testing::StoredEntry& e) {
        auto known = versions.find(e.uuid);
        return known != versions.end() && known->second.count({e.end, e.tags}) > 0;
      },
      /*cutArchive=*/true);
}

TEST(KavoDBCrashTest, EveryEntryIsWholeOrAbsentAfterACutWithAnySubsetOfUnsyncedWrites) {
  platform::testing::PinZone("Europe/Berlin");
  // Start-up first, synced; then the series, cut at its n-th write, or at
  // its n-th sync (which leaves a meta page written but not synced).
  struct Cut {
    bool atSync = false;
    uint64_t n = 0;  // 0: no cut
  };
  struct Counts {
    uint64_t writes = 0, syncs = 0;
  };
  auto runUntil = [](platform::testing::CrashFileSystem& fs, Cut cut, Versions& versions) {
    store::kv::Options options;
    options.fs = &fs;
    std::ostringstream out;
    auto k = LoadDatabase(kDir, "kavo.db", "kavoarch.db", out, &options);
    EXPECT_TRUE(k.ok()) << k.err.message();
    if (!k.ok()) return Counts{};
    if (cut.n != 0 && cut.atSync) fs.CrashAtSync(cut.n);
    if (cut.n != 0 && !cut.atSync) fs.CrashAtWrite(cut.n);
    const Counts before{fs.writes(), fs.syncs()};
    Series(*k.value, versions);
    return Counts{fs.writes() - before.writes, fs.syncs() - before.syncs};
  };
  Counts series;
  {
    platform::testing::CrashFileSystem fs;
    Versions versions;
    series = runUntil(fs, Cut{}, versions);
    ASSERT_EQ(CheckEntries(fs, versions), "");
  }
  ASSERT_GT(series.writes, 100u);
  std::mt19937_64 rng(12);
  constexpr int kRuns = 200;
  int whole = 0;
  for (int run = 0; run < kRuns; ++run) {
    Cut cut{run % 2 == 1, 0};
    cut.n = 1 + rng() % (cut.atSync ? series.syncs : series.writes);
    SCOPED_TRACE(::testing::Message()
                 << "run " << run << ", cut at " << (cut.atSync ? "sync " : "write ") << cut.n);
    platform::testing::CrashFileSystem fs;
    Versions versions;
    runUntil(fs, cut, versions);
    ASSERT_TRUE(fs.crashed());
    platform::MemFileSystem disk;
    for (const auto& [path, bytes] : fs.Cut(rng)) disk.SetContents(path, bytes);
    {  // a later invocation's start-up on what the disk kept
      store::kv::Options options;
      options.fs = &disk;
      std::ostringstream out;
      auto k = LoadDatabase(kDir, "kavo.db", "kavoarch.db", out, &options);
      ASSERT_TRUE(k.ok()) << k.err.message();
    }
    const std::string faults = CheckEntries(disk, versions);
    EXPECT_EQ(faults, "");
    whole += faults.empty();
  }
  std::printf("crash: %d of %d cuts left only whole entries (%llu writes, %llu syncs)\n", whole,
              kRuns, static_cast<unsigned long long>(series.writes),
              static_cast<unsigned long long>(series.syncs));
}

}  // namespace
}  // namespace kavo::timeentries
