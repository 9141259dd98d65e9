#include "store/kv/freelist.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_memory.h"
#include "platform/testing/fault_file_system.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/meta.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

constexpr uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;

TEST(KvFreelistTest, MappedSizeFollowsTheFileLengthRules) {
  struct Case {
    uint64_t size, want;
  } cases[] = {
      {0, 32 * KiB},      {16 * KiB, 32 * KiB}, {32 * KiB, 32 * KiB}, {32 * KiB + 1, 64 * KiB},
      {5 * MiB, 8 * MiB}, {GiB, GiB},           {GiB + 1, 2 * GiB},   {5 * GiB - 3, 5 * GiB},
  };
  for (const Case& c : cases) {
    auto m = MappedSize(c.size, 4096);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.value, c.want) << c.size;
  }
  EXPECT_EQ(MappedSize(uint64_t{1} << 48, 4096).err.message(), "mmap too large");
}

TEST(KvFreelistTest, SizeEncodingAndTheEscapedCount) {
  EXPECT_EQ(FreelistBytes(0), 16u);
  EXPECT_EQ(FreelistBytes(65534), 16u + 8 * 65534);
  EXPECT_EQ(FreelistBytes(65535), 16u + 8 * 65536);
  for (size_t n : {0u, 3u, 65534u, 65535u, 70000u}) {
    std::vector<pgid_t> ids;
    for (size_t i = 0; i < n; i++) ids.push_back(10 + 2 * i);
    const uint64_t pages = FreelistBytes(n) / 4096 + 1;
    std::string run = EncodeFreelist(ids, 7, pages, 4096);
    ASSERT_EQ(run.size(), pages * 4096);
    PageHeader h = ReadPageHeader(run.data());
    EXPECT_EQ(h.id, 7u);
    EXPECT_EQ(h.flags, kFreelistPage);
    EXPECT_EQ(h.overflow, pages - 1);
    EXPECT_EQ(h.count, n >= 65535 ? 0xFFFF : n);
    auto back = DecodeFreelist(run.data(), run.size(), 10 + 2 * n + 1);
    ASSERT_TRUE(back.ok()) << back.err.message();
    EXPECT_EQ(back.value, ids);
  }
}

// Merging while writing gives the bytes of writing the merged list, and
// names the lowest id listed twice, wherever the two copies come from.
TEST(KvFreelistTest, AMergedListIsWrittenAsTheListOfAllItsIds) {
  struct Case {
    std::vector<pgid_t> ids, more;
    pgid_t twice;
  };
  const std::vector<Case> cases = {
      {{}, {}, 0},
      {{4, 5, 9}, {}, 0},
      {{}, {3, 8}, 0},
      {{4, 5, 9, 20}, {2, 6, 7, 30}, 0},
      {{4, 5, 9}, {5, 9}, 5},        // in both lists
      {{4, 4, 9}, {2, 9}, 4},        // twice in the first list, the lower
      {{4, 9}, {7, 7, 12, 12}, 7},   // twice among the new ones
      {{10, 11, 12}, {12, 13}, 12},  // the last written and the next
  };
  for (const Case& c : cases) {
    std::vector<pgid_t> all = c.ids;
    all.insert(all.end(), c.more.begin(), c.more.end());
    std::sort(all.begin(), all.end());
    pgid_t twice = 99;
    EXPECT_EQ(EncodeFreelist(c.ids, c.more, 7, 1, 4096, &twice), EncodeFreelist(all, 7, 1, 4096))
        << ::testing::PrintToString(c.more);
    EXPECT_EQ(twice, c.twice) << ::testing::PrintToString(c.more);
  }
}

TEST(KvFreelistTest, AllocationTakesTheLowestStartingRun) {
  struct Case {
    std::vector<pgid_t> free;
    uint64_t n;
    bool found;
    pgid_t first;
    std::vector<pgid_t> left;
  } cases[] = {
      {{}, 1, false, 0, {}},
      {{5}, 1, true, 5, {}},
      {{3, 5, 6, 7, 9, 10}, 2, true, 5, {3, 7, 9, 10}},
      {{3, 5, 6, 7, 9, 10}, 3, true, 5, {3, 9, 10}},
      {{3, 5, 6, 8, 9, 10, 11}, 4, true, 8, {3, 5, 6}},
      {{3, 5, 6, 7}, 4, false, 0, {3, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::vector<pgid_t> f = c.free;
    pgid_t first = 0;
    EXPECT_EQ(TakeRun(&f, c.n, &first), c.found);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(f, c.left);
  }
}

// A read-write transaction holds the handle's free ids until it ends: the
// checker sees them through it, and a rollback or a failed commit gives
// every one back, so that the next commit allocates and writes exactly what
// it writes on a handle that never saw either.
TEST(KvFreelistTest, FreeIdsComeBackAfterARollbackAndAFailedCommit) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  {
    auto db = DB::Open("f.db", 0600, o);
    ASSERT_TRUE(db.ok());
    // Page-sized values, then their bucket dropped: their pages are free.
    KV_ASSERT_OK(db.value->Update([](Tx& tx) {
      auto b = tx.CreateBucket("scratch");
      if (!b.ok()) return b.err;
      for (int i = 0; i < 60; i++) {
        if (Error e = b.value->Put("k" + std::to_string(100 + i), std::string(3000, 's')); !e.ok())
          return e;
      }
      return Error();
    }));
    KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.DeleteBucket("scratch"); }));
  }
  // Takes free runs of one and of several pages.
  auto fill = [](Tx& tx) {
    auto b = tx.CreateBucket("b");
    if (!b.ok()) return b.err;
    for (int i = 0; i < 12; i++) {
      const size_t size = i % 3 == 0 ? 9000 : 3000;
      if (Error e = b.value->Put("v" + std::to_string(100 + i), std::string(size, 'v')); !e.ok())
        return e;
    }
    return Error();
  };
  platform::MemFileSystem twin;
  twin.SetContents("f.db", fs.Contents("f.db"));
  {
    Options t;
    t.fs = &twin;
    auto db = DB::Open("f.db", 0600, t);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update(fill));
  }

  platform::testing::FaultFileSystem fault(&fs);
  o.fs = &fault;
  auto db = DB::Open("f.db", 0600, o);
  ASSERT_TRUE(db.ok());
  CheckStats read_only;
  KV_ASSERT_OK(testing::CheckDB(*db.value, &read_only));
  EXPECT_GE(read_only.free_pages, 60u);
  {
    auto tx = db.value->Begin(true);
    ASSERT_TRUE(tx.ok());
    CheckStats writable;
    KV_EXPECT_OK(CheckConsistency(*tx.value, &writable));
    EXPECT_EQ(writable.free_pages, read_only.free_pages);
    KV_ASSERT_OK(fill(*tx.value));
    tx.value->Rollback();
  }
  fault.fail_write = "write f.db: no space";
  EXPECT_EQ(db.value->Update(fill).message(), "write f.db: no space");
  KV_ASSERT_OK(testing::CheckDB(*db.value));
  KV_ASSERT_OK(db.value->Update(fill));
  KV_ASSERT_OK(db.value->Close());
  EXPECT_EQ(fs.Contents("f.db"), twin.Contents("f.db"));
}

// Current meta record of a file's bytes.
Meta CurrentMeta(const std::string& d, uint64_t page) {
  Meta m0 = DecodeMeta(d.data() + 16), m1 = DecodeMeta(d.data() + page + 16);
  return m1.txid > m0.txid ? m1 : m0;
}

// When the freelist's run raises the high-water mark, the file's length is
// set to the mapped size below 16 MiB, else to what is needed plus 16 MiB;
// every length change is followed by a full sync.
TEST(KvFreelistTest, FileLengthsAcrossGrowth) {
  platform::MemFileSystem fs;
  platform::testing::FaultFileSystem counting(&fs);
  Options o;
  o.fs = &counting;
  auto db = DB::Open("g.db", 0600, o);
  ASSERT_TRUE(db.ok());
  std::vector<uint64_t> lengths;
  for (int i = 0; i < 12; i++) {
    const uint64_t truncates = counting.counts.truncates;
    KV_ASSERT_OK(db.value->Update([i](Tx& tx) {
      auto b = tx.CreateBucketIfNotExists("b");
      if (!b.ok()) return b.err;
      return b.value->Put("v" + std::to_string(i),
                          std::string(static_cast<size_t>(10000 * i), 'x'));
    }));
    EXPECT_EQ(counting.counts.full_syncs, counting.counts.truncates);
    if (counting.counts.truncates != truncates) lengths.push_back(fs.Size("g.db"));
  }
  EXPECT_EQ(lengths, (std::vector<uint64_t>{32 * KiB, 64 * KiB, 128 * KiB}));
  KV_EXPECT_OK(testing::CheckDB(*db.value));

  // One commit of 17 MiB into a new file.
  auto big = DB::Open("h.db", 0600, o);
  ASSERT_TRUE(big.ok());
  KV_ASSERT_OK(big.value->Update([](Tx& tx) {
    auto b = tx.CreateBucket("b");
    if (!b.ok()) return b.err;
    return b.value->Put("v", std::string(17 * MiB, 'x'));
  }));
  const Meta m = CurrentMeta(fs.Contents("h.db"), 4096);
  EXPECT_EQ(fs.Size("h.db"), (m.hwm + 1) * 4096 + 16 * MiB);
  KV_EXPECT_OK(testing::CheckDB(*big.value));
}

}  // namespace
}  // namespace kavo::store::kv
