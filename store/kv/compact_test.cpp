#include "store/kv/compact.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "platform/testing/fault_file_system.h"
#include "store/kv/bucket.h"
#include "store/kv/check.h"
#include "store/kv/meta.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using testing::Dump;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::Tree;

class CompactTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.File("data.db"); }
  // What the directory holds: shows that no scratch copy is left.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      found.insert(e.path().filename());
    }
    return found;
  }

  // A file with nested, inline and paged buckets, an empty bucket, values
  // larger than a page, enough keys for branch pages, and many free pages
  // left by deleting most of what it once held.
  void build() {
    Options fast;
    fast.no_sync = true;
    auto db = DB::Open(path(), 0600, fast);
    ASSERT_TRUE(db.ok()) << db.err.message();
    KV_ASSERT_OK(db.value->Update([](Tx& tx) -> Error {
      auto top = tx.CreateBucket("entries");
      if (!top.ok()) return top.err;
      for (int i = 0; i < 2000; i++) {
        auto e = top.value->CreateBucket("entry-" + std::to_string(100000 + i));
        if (!e.ok()) return e.err;
        (void)e.value->Put("uuid", "u" + std::to_string(i));
        if (i % 3 == 0) {
          auto tags = e.value->CreateBucket("tags");
          if (!tags.ok()) return tags.err;
          (void)tags.value->Put("0", "tag" + std::to_string(i));
        }
      }
      (void)tx.CreateBucket("empty");
      auto big = tx.CreateBucket("big");
      if (!big.ok()) return big.err;
      return big.value->Put("large", std::string(3 * 4096 + 17, 'L'));
    }));
    // Archiving, as it were: most entries leave, their pages stay free.
    KV_ASSERT_OK(db.value->Update([](Tx& tx) -> Error {
      Bucket* top = tx.GetBucket("entries");
      for (int i = 0; i < 1900; i++) {
        if (Error err = top->DeleteBucket("entry-" + std::to_string(100000 + i)); !err.ok()) {
          return err;
        }
      }
      return Error();
    }));
    KV_ASSERT_OK(db.value->Close());
  }

  Tree contents(const std::string& file) {
    auto db = DB::Open(file, 0600);
    EXPECT_TRUE(db.ok()) << db.err.message();
    if (!db.ok()) return {};
    auto t = Dump(*db.value);
    EXPECT_TRUE(t.ok()) << t.err.message();
    return t.value;
  }

  TempDir dir;
};

TEST_F(CompactTest, KeepsEveryBucketKeyAndValueAndDropsTheFreePages) {
  build();
  const std::string old_bytes = ReadFileBytes(path());
  const Tree before = contents(path());
  auto done = CompactFile(path());
  KV_ASSERT_OK(done.err);
  EXPECT_EQ(done.value.old_size, old_bytes.size());
  EXPECT_LT(done.value.new_size, old_bytes.size() / 4);
  EXPECT_EQ(ReadFileBytes(path()).size(), done.value.new_size);
  EXPECT_TRUE(ReadFileBytes(path() + ".bak") == old_bytes);
  EXPECT_EQ(names(), (std::set<std::string>{"data.db", "data.db.bak"}));

  auto db = DB::Open(path(), 0600);
  ASSERT_TRUE(db.ok());
  CheckStats stats;
  KV_EXPECT_OK(testing::CheckDB(*db.value, &stats));
  EXPECT_EQ(stats.free_pages, 0u);
  EXPECT_GT(stats.branch_pages, 0u);
  EXPECT_GT(stats.overflow_runs, 0u);
  EXPECT_GT(stats.inline_buckets, 0u);
  EXPECT_EQ(done.value.pages, done.value.new_size / db.value->page_size());
  KV_EXPECT_OK(db.value->View([](Tx& tx) { return CheckMetaPages(tx); }));
  auto after = Dump(*db.value);
  KV_ASSERT_OK(after.err);
  EXPECT_EQ(testing::Diff(before, after.value), "");
  // The store goes on writing the compacted file as any other.
  KV_EXPECT_OK(db.value->Update([](Tx& tx) -> Error {
    auto e = tx.GetBucket("entries")->CreateBucket("entry-999999");
    if (!e.ok()) return e.err;
    return e.value->Put("uuid", "new");
  }));
  KV_EXPECT_OK(testing::CheckDB(*db.value));
}

TEST_F(CompactTest, WithoutBackupKeepsNoOldFile) {
  build();
  CompactOptions options;
  options.keep_backup = false;
  KV_ASSERT_OK(CompactFile(path(), options).err);
  EXPECT_FALSE(platform::PathExists(path() + ".bak").value);
}

// Copies a compaction that died left (under the fixed name of earlier
// versions too) go; a copy of a living process and a link stay.
TEST_F(CompactTest, LeftoversOfADeadCompactionAreRemoved) {
  build();
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string alive = "data.db.compact-" + std::to_string(getppid()) + ".busy";
  for (const std::string& name : {std::string("data.db.compact"),
                                  "data.db.compact-" + std::to_string(dead) + ".abc", alive}) {
    testing::WriteFileBytes(dir.File(name), "left over");
  }
  const std::string link = "data.db.compact-" + std::to_string(dead) + ".link";
  ASSERT_EQ(symlink("data.db", dir.File(link).c_str()), 0);
  testing::WriteFileBytes(path() + ".bak", "an older backup");
  KV_ASSERT_OK(CompactFile(path()).err);
  EXPECT_EQ(names(), (std::set<std::string>{"data.db", "data.db.bak", alive, link}));
  EXPECT_NE(ReadFileBytes(path() + ".bak"), "an older backup");
}

TEST_F(CompactTest, ThroughASymbolicLinkCompactsTheFileAndKeepsTheLink) {
  build();
  const Tree before = contents(path());
  const std::string link = dir.File("link.db");
  std::filesystem::create_symlink(path(), link);
  KV_ASSERT_OK(CompactFile(link).err);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(platform::PathExists(path() + ".bak").value);
  EXPECT_EQ(testing::Diff(before, contents(link)), "");
  EXPECT_LT(ReadFileBytes(path()).size(), ReadFileBytes(path() + ".bak").size());
}

TEST_F(CompactTest, RefusesWhatItCannotCompactWithoutWriting) {
  // Missing and empty files are not made.
  EXPECT_EQ(CompactFile(path()).err.message(), "no database file at " + path());
  EXPECT_FALSE(platform::PathExists(path()).value);
  testing::WriteFileBytes(path(), "");
  EXPECT_EQ(CompactFile(path()).err.message(), "empty database file " + path());
  EXPECT_EQ(ReadFileBytes(path()), "");

  // A file that fails the structural check.
  build();
  std::string bytes = ReadFileBytes(path());
  const size_t p = GetU32(bytes.data() + 24);
  const Meta m0 = DecodeMeta(bytes.data() + kMetaOffset);
  const Meta m1 = DecodeMeta(bytes.data() + p + kMetaOffset);
  const Meta& cur = m1.txid > m0.txid ? m1 : m0;
  // A page in use listed as free as well: the file opens, but is damaged.
  std::string fl = bytes.substr(cur.freelist * p, p);
  ASSERT_GT(GetU16(fl.data() + 10), 0u);
  PutU64(bytes.data() + cur.freelist * p + 16, cur.root);
  testing::WriteFileBytes(path(), bytes);
  auto refused = CompactFile(path());
  EXPECT_NE(refused.err.message().find("database damaged"), std::string::npos)
      << refused.err.message();
  EXPECT_TRUE(ReadFileBytes(path()) == bytes);
  EXPECT_EQ(names(), std::set<std::string>{"data.db"});
}

// A crash at any write of the new copy (whole, half or only its head
// written) leaves the old file in place, untouched; a compaction after it
// succeeds.
TEST_F(CompactTest, ACrashAtAnyWriteLeavesTheOldFileWhole) {
  build();
  const std::string old_bytes = ReadFileBytes(path());
  const Tree before = contents(path());
  platform::testing::FaultFileSystem counting(platform::PosixFileSystem());
  CompactOptions options;
  options.fs = &counting;
  KV_ASSERT_OK(CompactFile(path(), options).err);
  const uint64_t writes = counting.counts.writes;
  ASSERT_GT(writes, 2u);
  // Back to the old file for each crash.
  ASSERT_TRUE(platform::RenamePath(path() + ".bak", path()).ok());
  using Tear = platform::testing::FaultFileSystem::Tear;
  for (Tear tear : {Tear::kNothing, Tear::kHalf, Tear::kHead}) {
    for (uint64_t n = 1; n <= writes; n++) {
      SCOPED_TRACE("crash at write " + std::to_string(n));
      platform::testing::FaultFileSystem faults(platform::PosixFileSystem());
      faults.CrashAtWrite(n, tear);
      options.fs = &faults;
      EXPECT_FALSE(CompactFile(path(), options).ok());
      EXPECT_TRUE(faults.crashed());
      ASSERT_TRUE(ReadFileBytes(path()) == old_bytes);
      EXPECT_FALSE(platform::PathExists(path() + ".bak").value);
    }
  }
  options.fs = nullptr;
  KV_ASSERT_OK(CompactFile(path(), options).err);
  EXPECT_EQ(testing::Diff(before, contents(path())), "");
}

// A process waiting for the lock of a file that is renamed over meanwhile
// opens the new file, not the old one it was waiting on.
TEST_F(CompactTest, AWaiterForTheOldFileOpensTheNewOne) {
  build();
  const Tree before = contents(path());
  auto holder = DB::Open(path(), 0600);
  ASSERT_TRUE(holder.ok());
  Result<std::unique_ptr<DB>> waiter{nullptr, Error()};
  std::thread t([&] { waiter = DB::Open(path(), 0600); });
  // A new file with other contents takes the path while the lock is held.
  const std::string other = dir.File("other.db");
  {
    auto db = DB::Open(other, 0600);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.CreateBucket("moved").err; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ASSERT_TRUE(platform::RenamePath(other, path()).ok());
  KV_ASSERT_OK(holder.value->Close());
  t.join();
  ASSERT_TRUE(waiter.ok()) << waiter.err.message();
  auto seen = Dump(*waiter.value);
  KV_ASSERT_OK(seen.err);
  EXPECT_EQ(seen.value.buckets.count("moved"), 1u);
  EXPECT_EQ(seen.value.buckets.count("entries"), 0u);
}

}  // namespace
}  // namespace kavo::store::kv
