// Interrupts every commit of a series of transactions at each of its
// writes in turn and shows that the file then opens in the state before or
// after that commit, intact.
#include <gtest/gtest.h>

#include <random>

#include "platform/file_memory.h"
#include "platform/testing/crash_file_system.h"
#include "platform/testing/fault_file_system.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using platform::MemFileSystem;
using platform::testing::FaultFileSystem;
using testing::CheckDB;
using testing::Diff;
using testing::Dump;
using testing::Tree;

using Tear = FaultFileSystem::Tear;

std::string Stamp(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024-03-%02dT%02d:%02d:03+01:00", 1 + i / 24 % 28, i % 24,
                i % 60);
  return buf;
}

Error AddEntry(Tx& tx, const char* where, int i, size_t extra) {
  auto top = tx.CreateBucketIfNotExists(where);
  if (!top.ok()) return top.err;
  auto e = top.value->CreateBucketIfNotExists(Stamp(i));
  if (!e.ok()) return e.err;
  for (auto [k, v] : {std::pair<const char*, std::string>{"uuid", "uuid-" + std::to_string(i)},
                      {"start", Stamp(i)},
                      {"end", std::string(extra, 'e')}}) {
    if (Error err = e.value->Put(k, v); !err.ok()) return err;
  }
  auto tags = e.value->CreateBucketIfNotExists("tags");
  if (!tags.ok()) return tags.err;
  if (Error err = tags.value->Put("0", "work"); !err.ok()) return err;
  return tags.value->Put("1", "tag" + std::to_string(i % 5));
}

// The series: growth past several mapped sizes, overflow values, nested
// buckets, deletions that free pages for reuse, and an empty commit.
Error Step(size_t step, Tx& tx) {
  switch (step) {
    case 0:
      if (Error err = tx.CreateBucket("current").err; !err.ok()) return err;
      return tx.CreateBucket("recent").err;
    case 5:
      return Error();
    case 7:
      return tx.GetBucket("recent")->Put("blob", std::string(20000, 'b'));
    case 9: {
      Bucket* recent = tx.GetBucket("recent");
      for (int i = 20; i < 50; i += 3) {  // entries of steps 2 to 4
        if (Error err = recent->DeleteBucket(Stamp(i)); !err.ok()) return err;
      }
      return recent->Delete("blob");
    }
    case 12:
      return tx.DeleteBucket("current");
    default: {
      const int first = static_cast<int>(step) * 10;
      for (int i = first; i < first + 10; i++) {
        if (Error err =
                AddEntry(tx, step % 4 == 1 ? "current" : "recent", i, i % 7 == 0 ? 900 : 25);
            !err.ok()) {
          return err;
        }
      }
      return Error();
    }
  }
}

constexpr size_t kSteps = 16;

class KvCrashTest : public ::testing::Test {
 protected:
  // Runs the series without faults, keeping each state's bytes and
  // contents, and how many writes each commit made.
  void SetUp() override {
    MemFileSystem fs;
    FaultFileSystem counting(&fs);
    Options o;
    o.fs = &counting;
    auto db = DB::Open("c.db", 0600, o);
    ASSERT_TRUE(db.ok()) << db.err.message();
    bytes_.push_back(fs.Contents("c.db"));
    trees_.push_back(Tree{});
    for (size_t s = 0; s < kSteps; s++) {
      uint64_t before = counting.counts.writes;
      KV_ASSERT_OK(db.value->Update([s](Tx& tx) { return Step(s, tx); }));
      writes_.push_back(counting.counts.writes - before);
      bytes_.push_back(fs.Contents("c.db"));
      auto t = Dump(*db.value);
      ASSERT_TRUE(t.ok()) << t.err.message();
      trees_.push_back(t.value);
      KV_ASSERT_OK(CheckDB(*db.value));
    }
    ASSERT_GT(bytes_.back().size(), 128u * 1024);
  }

  // Opens the file that a cut of step s left in fs: it passes the
  // structural check and holds the state before or after s (*after).
  void OpenBeforeOrAfter(MemFileSystem& fs, size_t s, std::unique_ptr<DB>* db, bool* after) {
    Options plain;
    plain.fs = &fs;
    auto opened = DB::Open("c.db", 0600, plain);
    ASSERT_TRUE(opened.ok()) << opened.err.message();
    KV_ASSERT_OK(CheckDB(*opened.value));
    auto got = Dump(*opened.value);
    ASSERT_TRUE(got.ok()) << got.err.message();
    *after = got.value == trees_[s + 1];
    if (!*after) {
      ASSERT_EQ(Diff(trees_[s], got.value), "");
    }
    *db = std::move(opened.value);
  }

  std::vector<std::string> bytes_;  // bytes_[s]: before step s
  std::vector<Tree> trees_;
  std::vector<uint64_t> writes_;
};

TEST_F(KvCrashTest, EveryInterruptedCommitLeavesTheStateBeforeOrAfter) {
  struct Variant {
    const char* name;
    Tear tear;
  } variants[] = {
      {"stop", Tear::kNothing},
      {"torn half", Tear::kHalf},
      {"torn head", Tear::kHead},
  };
  int runs = 0, new_state = 0;
  for (size_t s = 0; s < kSteps; s++) {
    for (uint64_t k = 1; k <= writes_[s]; k++) {
      for (const Variant& v : variants) {
        SCOPED_TRACE(::testing::Message()
                     << "step " << s << ", write " << k << " of " << writes_[s] << ", " << v.name);
        MemFileSystem fs;
        fs.SetContents("c.db", bytes_[s]);
        FaultFileSystem fault(&fs);
        Options o;
        o.fs = &fault;
        {
          auto db = DB::Open("c.db", 0600, o);
          ASSERT_TRUE(db.ok()) << db.err.message();
          fault.CrashAtWrite(k, v.tear);
          Error err = db.value->Update([s](Tx& tx) { return Step(s, tx); });
          ASSERT_FALSE(err.ok());
          EXPECT_EQ(err.message(), "injected crash");
        }
        std::unique_ptr<DB> db;
        bool after = false;
        ASSERT_NO_FATAL_FAILURE(OpenBeforeOrAfter(fs, s, &db, &after));
        // Only a meta page that reached the file whole moves the state on.
        if (k < writes_[s]) {
          EXPECT_FALSE(after && trees_[s] != trees_[s + 1]);
        }
        new_state += after;
        // The recovered file takes the interrupted transaction again.
        if (!after && v.tear == Tear::kNothing) {
          KV_ASSERT_OK(db->Update([s](Tx& tx) { return Step(s, tx); }));
          KV_ASSERT_OK(CheckDB(*db));
          auto again = Dump(*db);
          ASSERT_TRUE(again.ok());
          ASSERT_EQ(Diff(trees_[s + 1], again.value), "");
        }
        runs++;
      }
    }
  }
  EXPECT_GT(runs, 200);
  std::printf("crash: %d runs, %d in the new state, final file %zu bytes\n", runs, new_state,
              bytes_.back().size());
  EXPECT_GT(new_state, 0);  // a head-torn meta page keeps its whole record
}

// The same cuts, but the disk keeps any subset of the writes made since
// the last sync, each whole, torn or lost: only the order of the syncs
// protects a commit, and the file opens in the state before or after it.
TEST_F(KvCrashTest, ACutKeepingAnySubsetOfUnsyncedWritesLeavesTheStateBeforeOrAfter) {
  std::mt19937_64 rng(3);
  int runs = 0, new_state = 0;
  for (size_t s = 0; s < kSteps; s++) {
    // Cut at each write, then at each sync (the last leaves the meta page
    // written but not synced).
    for (uint64_t k = 1; k <= writes_[s] + 3; k++) {
      for (int subset = 0; subset < 4; subset++) {
        SCOPED_TRACE(::testing::Message()
                     << "step " << s << ", cut " << k << ", subset " << subset);
        platform::testing::CrashFileSystem fs;
        fs.SetContents("c.db", bytes_[s]);
        Options o;
        o.fs = &fs;
        {
          auto db = DB::Open("c.db", 0600, o);
          ASSERT_TRUE(db.ok()) << db.err.message();
          if (k <= writes_[s]) {
            fs.CrashAtWrite(k);
          } else {
            fs.CrashAtSync(k - writes_[s]);
          }
          const Error err = db.value->Update([s](Tx& tx) { return Step(s, tx); });
          if (err.ok()) break;  // fewer syncs than cuts tried
          ASSERT_NE(err.message().find("injected crash"), std::string::npos) << err.message();
        }
        MemFileSystem disk;
        disk.SetContents("c.db", fs.Cut(rng).at("c.db"));
        std::unique_ptr<DB> db;
        bool after = false;
        ASSERT_NO_FATAL_FAILURE(OpenBeforeOrAfter(disk, s, &db, &after));
        new_state += after && trees_[s] != trees_[s + 1];
        runs++;
      }
    }
  }
  EXPECT_GT(runs, 200);
  std::printf("crash subsets: %d runs, %d in the new state\n", runs, new_state);
  EXPECT_GT(new_state, 0);
}

TEST_F(KvCrashTest, FailuresOfGrowthAndSyncAreReportedAndLeaveTheOldState) {
  struct Case {
    const char* name;
    std::optional<std::string> FaultFileSystem::*slot;
    const char* inject;  // the file system's own message
    const char* want;
  } cases[] = {
      {"resize", &FaultFileSystem::fail_truncate, "truncate c.db: no space",
       "file resize error: truncate c.db: no space"},
      {"full sync", &FaultFileSystem::fail_full_sync, "sync c.db: io error",
       "file sync error: sync c.db: io error"},
      {"data sync", &FaultFileSystem::fail_sync, "io error", "io error"},
      {"write", &FaultFileSystem::fail_write, "write c.db: no space", "write c.db: no space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFileSystem fs;
    fs.SetContents("c.db", bytes_[1]);
    FaultFileSystem fault(&fs);
    Options o;
    o.fs = &fault;
    auto db = DB::Open("c.db", 0600, o);
    ASSERT_TRUE(db.ok());
    fault.*(c.slot) = c.inject;
    // Step 7 puts a 20000-byte value: it raises the high-water mark and grows.
    Error err = db.value->Update([](Tx& tx) {
      for (size_t s = 1; s <= 7; s++) {
        if (s == 5) continue;
        if (Error e = Step(s, tx); !e.ok()) return e;
      }
      return Error();
    });
    EXPECT_EQ(err.message(), c.want);
    auto got = Dump(*db.value);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(Diff(trees_[1], got.value), "");
    KV_EXPECT_OK(db.value->Update([](Tx& tx) { return Step(7, tx); }));
    KV_EXPECT_OK(CheckDB(*db.value));
  }
}

// The meta page was written but its sync failed: the commit reports the
// failure, and the handle reads its state back from the file before the
// next transaction, so that it never allocates pages the file may still use.
TEST_F(KvCrashTest, FailedMetaSyncMakesTheHandleReadItsStateAgain) {
  MemFileSystem fs;
  fs.SetContents("c.db", bytes_[7]);
  FaultFileSystem fault(&fs);
  Options o;
  o.fs = &fault;
  auto db = DB::Open("c.db", 0600, o);
  ASSERT_TRUE(db.ok());
  fault.fail_sync = "io error";
  fault.pass_syncs = 1;
  EXPECT_EQ(db.value->Update([](Tx& tx) { return Step(7, tx); }).message(), "io error");
  KV_ASSERT_OK(db.value->Update([](Tx& tx) { return Step(8, tx); }));
  KV_ASSERT_OK(CheckDB(*db.value));
  auto got = Dump(*db.value);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(Diff(trees_[9], got.value), "");  // the meta page had landed
}

TEST_F(KvCrashTest, CommitCountsItsWritesAndSyncs) {
  MemFileSystem fs;
  fs.SetContents("c.db", bytes_[kSteps]);
  FaultFileSystem fault(&fs);
  Options o;
  o.fs = &fault;
  auto db = DB::Open("c.db", 0600, o);
  ASSERT_TRUE(db.ok());
  fault.counts = {};
  KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.GetBucket("recent")->Put("k", "v"); }));
  // Two data syncs: the pages, then the meta page. No growth here.
  EXPECT_EQ(fault.counts.syncs, 2u);
  EXPECT_EQ(fault.counts.full_syncs, 0u);
  EXPECT_EQ(fault.counts.truncates, 0u);
  // Leaf, its branch parents up to the root of "recent", the root leaf,
  // the freelist, and the meta page.
  EXPECT_GE(fault.counts.writes, 4u);
  EXPECT_LE(fault.counts.writes, 7u);
  fault.counts = {};
  db.value.reset();
  EXPECT_EQ(fault.counts.writes, 0u);
}

TEST(KvCloseTest, FailedUnlockIsLoggedAndFailedCloseReported) {
  MemFileSystem fs;
  FaultFileSystem fault(&fs);
  std::vector<std::string> lines;
  Options o;
  o.fs = &fault;
  o.log = [&](std::string_view line) { lines.emplace_back(line); };
  auto db = DB::Open("c.db", 0600, o);
  ASSERT_TRUE(db.ok());
  fault.fail_unlock = "bad file descriptor";
  fault.fail_close = "close c.db: input/output error";
  EXPECT_EQ(db.value->Close().message(), "db file close: close c.db: input/output error");
  EXPECT_EQ(lines, std::vector<std::string>{"file unlock error: bad file descriptor"});
  EXPECT_FALSE(db.value->is_open());
}

}  // namespace
}  // namespace kavo::store::kv
