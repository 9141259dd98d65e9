/*
 * Checks buckets end to end on an in-memory file: error texts, nesting, inline storage, reuse of
 * freed pages, merging of nodes and large values. Changes go through Update and are read back
 * through View, and CheckDB then goes over the state left behind. Where the stored form matters,
 * the raw file is decoded instead, starting from the meta with the higher txid. The fixture keeps
 * the file system apart from the database, so a test can drop the database and open the same bytes
 * again; the freelist test sets up its own with smaller pages.
 */
#include "store/kv/bucket.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <vector>

#include "platform/file_memory.h"
#include "store/kv/freelist.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using testing::CheckDB;

// Page size the fixture's file is expected to have: a page id times P gives a file offset, and the
// second meta page is looked for at P.
constexpr size_t P = 4096;

class KvBucketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.fs = &fs_;
    Reopen();
  }
  // The old database goes before the file is opened again; committed state survives because the
  // bytes belong to fs_. A failed ASSERT leaves this function only, so the calling test goes on.
  void Reopen() {
    db_.reset();
    auto db = DB::Open("t.db", 0600, options_);
    ASSERT_TRUE(db.ok()) << db.err.message();
    db_ = std::move(db.value);
  }
  Error Update(const std::function<Error(Tx&)>& fn) { return db_->Update(fn); }
  Error View(const std::function<Error(Tx&)>& fn) { return db_->View(fn); }
  std::string Bytes() { return fs_.Contents("t.db"); }

  // The stored value of the top-level bucket name in the current state.
  std::string TopLevelValue(const std::string& name) {
    // Reads the file and not the database, so the result is the element value as committed: the
    // bucket header, then the page image if the bucket is inline.
    std::string d = Bytes();
    // Pages 0 and 1 each hold a meta after a 16-byte page header; the one with the higher txid
    // describes the latest commit.
    Meta m0 = DecodeMeta(d.data() + 16), m1 = DecodeMeta(d.data() + P + 16);
    const Meta& m = m1.txid > m0.txid ? m1 : m0;
    // The view spans one page, so the top-level tree has to be a single leaf without overflow
    // pages.
    NodeView root{d.data() + m.root * P, P};
    EXPECT_TRUE(root.leaf());
    for (size_t i = 0; i < root.count(); i++) {
      if (root.key(i) == name) return std::string(root.value(i));
    }
    ADD_FAILURE() << "no element " << name;
    return "";
  }

  // Declared before db_ so that it is destroyed after it; options_ holds a pointer to it.
  platform::MemFileSystem fs_;
  Options options_;
  std::unique_ptr<DB> db_;
};

TEST_F(KvBucketTest, ErrorTextsAndTheirOrder) {
  // A mapping that is never touched stands in for a value of 2^31 - 1 bytes.
  const size_t huge = kMaxValueSize + 1;
  void* mem = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  std::string_view too_large(static_cast<const char*>(mem), huge);
  const std::string key_max(kMaxKeySize, 'k'), key_over(kMaxKeySize + 1, 'k');

  KV_ASSERT_OK(Update([&](Tx& tx) {
    auto b = tx.CreateBucket("b");
    EXPECT_TRUE(b.ok());
    Bucket* bk = b.value;
    KV_EXPECT_OK(bk->Put("plain", "v"));
    EXPECT_TRUE(bk->CreateBucket("nested").ok());
    // The calls run while the array is initialised, in the order written, so all rows act on one
    // bucket. Each is expected to fail and change nothing, or later rows would no longer find
    // plain as a value and nested as a bucket.
    struct Case {
      const char* what;
      Error got;
      const char* want;
    } cases[] = {
        {"put empty key", bk->Put("", "v"), "key required"},
        {"put key over the limit", bk->Put(key_over, "v"), "key too large"},
        {"empty key before value size", bk->Put("", too_large), "key required"},
        {"put value over the limit", bk->Put("x", too_large), "value too large"},
        {"value size before kind", bk->Put("nested", too_large), "value too large"},
        {"put on a bucket", bk->Put("nested", "v"), "incompatible value"},
        {"create with empty name", bk->CreateBucket("").err, "bucket name required"},
        {"create existing", bk->CreateBucket("nested").err, "bucket already exists"},
        {"create on a plain key", bk->CreateBucket("plain").err, "incompatible value"},
        {"create-unless-exists on a plain key", bk->CreateBucketIfNotExists("plain").err,
         "incompatible value"},
        {"create-unless-exists empty", bk->CreateBucketIfNotExists("").err, "bucket name required"},
        {"delete missing bucket", bk->DeleteBucket("nope"), "bucket not found"},
        {"delete bucket on a plain key", bk->DeleteBucket("plain"), "incompatible value"},
        {"delete a bucket as a key", bk->Delete("nested"), "incompatible value"},
        {"top-level create existing", tx.CreateBucket("b").err, "bucket already exists"},
        {"top-level delete missing", tx.DeleteBucket("zz"), "bucket not found"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got.message(), c.want) << c.what;
    // The limit is inclusive: a key of exactly kMaxKeySize bytes is stored. Deleting an absent key
    // succeeds, unlike deleting a missing bucket.
    KV_EXPECT_OK(bk->Put(key_max, "fits"));
    KV_EXPECT_OK(bk->Delete("absent"));
    return Error();
  }));
  ::munmap(mem, huge);

  KV_ASSERT_OK(View([&](Tx& tx) {
    Bucket* b = tx.GetBucket("b");
    EXPECT_NE(b, nullptr);
    if (!b) return Error();
    EXPECT_EQ(b->Get(key_max), "fits");
    // Writability is checked before the arguments: an empty key gives the transaction's error here
    // and not the one about the key.
    EXPECT_EQ(b->Put("", "v").message(), "tx not writable");
    EXPECT_EQ(b->CreateBucket("").err.message(), "tx not writable");
    EXPECT_EQ(b->DeleteBucket("nope").message(), "tx not writable");
    EXPECT_EQ(b->Delete("plain").message(), "tx not writable");
    EXPECT_EQ(tx.CreateBucket("x").err.message(), "tx not writable");
    return Error();
  }));

  auto tx = db_->Begin(true);
  ASSERT_TRUE(tx.ok());
  Bucket* b = tx.value->GetBucket("b");
  ASSERT_NE(b, nullptr);
  tx.value->Rollback();
  // The closed state likewise wins over an empty key. GetBucket returns a pointer and no error, so
  // it answers null.
  EXPECT_EQ(b->Put("", "v").message(), "tx closed");
  EXPECT_EQ(b->CreateBucket("").err.message(), "tx closed");
  EXPECT_EQ(b->DeleteBucket("x").message(), "tx closed");
  EXPECT_EQ(b->ForEach([](auto, auto) { return Error(); }).message(), "tx closed");
  EXPECT_EQ(b->GetBucket("nested"), nullptr);
  EXPECT_EQ(tx.value->Commit().message(), "tx closed");
  EXPECT_EQ(tx.value->GetBucket("b"), nullptr);
}

TEST_F(KvBucketTest, NestedBucketsGetPutVisitAcrossReopen) {
  KV_ASSERT_OK(Update([](Tx& tx) {
    auto top = tx.CreateBucket("recent");
    if (!top.ok()) return top.err;
    Bucket* b = top.value;
    // Each of the twenty levels stores its depth next to the bucket sub that leads down; b ends at
    // the deepest bucket, which gets the keys below.
    for (int depth = 0; depth < 20; depth++) {
      KV_EXPECT_OK(b->Put("depth", std::to_string(depth)));
      auto next = b->CreateBucket("sub");
      if (!next.ok()) return next.err;
      b = next.value;
    }
    // Key 3 gets an empty value, which must later be told apart from the missing value of a nested
    // bucket.
    for (int i = 0; i < 12; i++) KV_EXPECT_OK(b->Put(std::to_string(i), i == 3 ? "" : "v"));
    return b->CreateBucket("2024-03-05T09:00:00+01:00").err;
  }));
  Reopen();
  KV_EXPECT_OK(CheckDB(*db_));
  KV_ASSERT_OK(View([](Tx& tx) {
    Bucket* b = tx.GetBucket("recent");
    for (int depth = 0; depth < 20 && b; depth++) {
      EXPECT_EQ(b->Get("depth"), std::to_string(depth));
      EXPECT_EQ(b->Get("sub"), std::nullopt);  // a bucket has no plain value
      b = b->GetBucket("sub");
    }
    EXPECT_NE(b, nullptr);
    if (!b) return Error();
    std::vector<std::string> keys, buckets;
    KV_EXPECT_OK(b->ForEach([&](std::string_view k, std::optional<std::string_view> v) {
      (v ? keys : buckets).emplace_back(k);
      if (k == "3") {
        EXPECT_EQ(v, std::optional<std::string_view>(""));
      }
      return Error();
    }));
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7",
                                              "8", "9"}));
    EXPECT_EQ(buckets, std::vector<std::string>{"2024-03-05T09:00:00+01:00"});
    EXPECT_EQ(b->GetBucket("0"), nullptr);  // a plain key is no bucket
    return Error();
  }));
  // An error from the visitor stops the visit and comes back.
  KV_ASSERT_OK(View([](Tx& tx) {
    int seen = 0;
    Error err = tx.ForEach([&](auto, auto) {
      seen++;
      return Error("stop");
    });
    EXPECT_EQ(err.message(), "stop");
    EXPECT_EQ(seen, 1);
    return Error();
  }));
}

TEST_F(KvBucketTest, CreateUnlessExistsKeepsContentsAndFailedUpdateLeavesNothing) {
  KV_ASSERT_OK(Update([](Tx& tx) {
    auto b = tx.CreateBucketIfNotExists("a");
    if (!b.ok()) return b.err;
    return b.value->Put("k", "v1");
  }));
  const std::string before = Bytes();
  // The update changes an existing key and adds a bucket before it fails, so both kinds of change
  // have to be dropped. Reading v1 first shows that CreateBucketIfNotExists handed back the stored
  // bucket.
  Error err = Update([](Tx& tx) {
    auto b = tx.CreateBucketIfNotExists("a");
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(b.value->Get("k"), "v1");
    KV_EXPECT_OK(b.value->Put("k", "v2"));
    KV_EXPECT_OK(tx.CreateBucket("new").err);
    return Error("changed my mind");
  });
  EXPECT_EQ(err.message(), "changed my mind");
  EXPECT_EQ(Bytes(), before);  // rollback writes nothing
  KV_ASSERT_OK(View([](Tx& tx) {
    EXPECT_EQ(tx.GetBucket("a")->Get("k"), "v1");
    EXPECT_EQ(tx.GetBucket("new"), nullptr);
    return Error();
  }));
}

TEST_F(KvBucketTest, InlineExactlyUpToAQuarterPage) {
  // 16 + 16 + 8 + 984 = 1024: inline; one byte more gets a page of its own.
  for (size_t value_size : {984u, 985u}) {
    SCOPED_TRACE(value_size);
    // Both rounds write the same key, so the second one grows a bucket already stored inline by
    // one byte and has to move it out to a page.
    KV_ASSERT_OK(Update([&](Tx& tx) {
      auto b = tx.CreateBucketIfNotExists("n");
      if (!b.ok()) return b.err;
      return b.value->Put("eightkey", std::string(value_size, 'v'));
    }));
    std::string v = TopLevelValue("n");
    if (value_size == 984) {
      // The element value is the 16-byte bucket header followed by the page image. A root id of 0
      // in the header marks the inline form.
      EXPECT_EQ(v.size(), 16u + 1024u);
      EXPECT_EQ(GetU64(v.data()), 0u);
    } else {
      EXPECT_EQ(v.size(), 16u);
      // Pages 0 and 1 hold the metas, so a real root starts at 2.
      EXPECT_GE(GetU64(v.data()), 2u);
    }
    KV_EXPECT_OK(CheckDB(*db_));
  }
  // Shrinking again brings it back inline and frees its page.
  KV_ASSERT_OK(Update([](Tx& tx) { return tx.GetBucket("n")->Put("eightkey", "small"); }));
  // Bucket header, page header, element header, key and the five bytes of the new value: 61 in
  // all.
  EXPECT_EQ(TopLevelValue("n").size(), 16u + 16u + 16u + 8u + 5u);
  KV_EXPECT_OK(CheckDB(*db_));
  // A bucket holding a bucket is never inline.
  KV_ASSERT_OK(Update([](Tx& tx) { return tx.GetBucket("n")->CreateBucket("inner").err; }));
  EXPECT_EQ(TopLevelValue("n").size(), 16u);
  // An unchanged bucket keeps its form.
  KV_ASSERT_OK(Update([](Tx& tx) { return tx.CreateBucket("other").err; }));
  EXPECT_EQ(TopLevelValue("n").size(), 16u);
  // An empty bucket is inline too: a 16-byte bucket header and a page header with no elements.
  EXPECT_EQ(TopLevelValue("other").size(), 32u);
  KV_EXPECT_OK(CheckDB(*db_));
}

TEST_F(KvBucketTest, DeletingABucketFreesEverythingNestedAndSpaceIsReused) {
  auto fill = [](Tx& tx) {
    auto top = tx.CreateBucket("big");
    if (!top.ok()) return top.err;
    for (int i = 0; i < 40; i++) {
      auto sub = top.value->CreateBucket("sub" + std::to_string(i));
      if (!sub.ok()) return sub.err;
      for (int j = 0; j < 30; j++) {
        // Values run from 100 to 680 bytes and add up to 11700 per bucket, so each sub bucket
        // needs several pages; the blob below, three pages long before any header, needs overflow
        // pages as well.
        Error err = sub.value->Put("key" + std::to_string(j),
                                   std::string(static_cast<size_t>(100 + j * 20), 'x'));
        if (!err.ok()) return err;
      }
      auto deeper = sub.value->CreateBucket("deeper");
      if (!deeper.ok()) return deeper.err;
      Error err = deeper.value->Put("blob", std::string(3 * P, 'b'));
      if (!err.ok()) return err;
    }
    return Error();
  };
  KV_ASSERT_OK(Update(fill));
  KV_EXPECT_OK(CheckDB(*db_));
  const size_t size_full = Bytes().size();
  // Delete one nested bucket in the same transaction as its parent.
  KV_ASSERT_OK(Update([](Tx& tx) {
    // These deletions change nodes that are still in memory, and deleting big has to walk them as
    // changed. Going by the stored pages, it would reach sub3 again, whose pages are freed
    // already.
    KV_EXPECT_OK(tx.GetBucket("big")->GetBucket("sub3")->DeleteBucket("deeper"));
    KV_EXPECT_OK(tx.GetBucket("big")->DeleteBucket("sub3"));
    return tx.DeleteBucket("big");
  }));
  KV_EXPECT_OK(CheckDB(*db_));
  KV_ASSERT_OK(View([](Tx& tx) {
    EXPECT_EQ(tx.GetBucket("big"), nullptr);
    return Error();
  }));
  // The freed pages take the same content again: the file does not grow.
  KV_ASSERT_OK(Update(fill));
  KV_EXPECT_OK(CheckDB(*db_));
  EXPECT_EQ(Bytes().size(), size_full);
}

TEST_F(KvBucketTest, DeletedBucketObjectsAreGone) {
  KV_ASSERT_OK(Update([](Tx& tx) {
    auto a = tx.CreateBucket("a");
    // All of this is one transaction, so the pointer to b is still held after a is deleted. The
    // deletion must also cut off buckets opened beneath a: writes through b then fail and reads
    // find nothing.
    auto b = a.value->CreateBucket("b");
    KV_EXPECT_OK(b.value->Put("k", "v"));
    KV_EXPECT_OK(tx.DeleteBucket("a"));
    EXPECT_EQ(b.value->Put("k", "v").message(), "bucket not found");
    EXPECT_EQ(b.value->Get("k"), std::nullopt);
    EXPECT_EQ(tx.GetBucket("a"), nullptr);
    auto again = tx.CreateBucket("a");
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.value->GetBucket("b"), nullptr);
    return Error();
  }));
  KV_EXPECT_OK(CheckDB(*db_));
}

TEST_F(KvBucketTest, ReadOnlyTransactionKeepsItsStateWhileOthersCommit) {
  auto fill = [](const std::string& v) {
    return [v](Tx& tx) {
      auto b = tx.CreateBucketIfNotExists("b");
      if (!b.ok()) return b.err;
      // 200 keys with 100-byte values take several pages, and a later fill overwrites the same
      // keys, so the amount of live data stays the same from one commit to the next.
      for (int i = 0; i < 200; i++) {
        if (Error err = b.value->Put("k" + std::to_string(i), v); !err.ok()) return err;
      }
      return Error();
    };
  };
  KV_ASSERT_OK(Update(fill(std::string(100, 'a'))));
  auto reader = db_->Begin(false);
  ASSERT_TRUE(reader.ok());
  // Later commits free the pages the reader's state uses, and must not
  // write over them while it is open.
  for (char c : {'b', 'c', 'd'}) KV_ASSERT_OK(Update(fill(std::string(100, c))));
  Bucket* b = reader.value->GetBucket("b");
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 200; i++) EXPECT_EQ(b->Get("k" + std::to_string(i)), std::string(100, 'a'));
  const size_t size = Bytes().size();
  reader.value->Rollback();
  for (char c : {'e', 'f', 'g'}) KV_ASSERT_OK(Update(fill(std::string(100, c))));
  EXPECT_EQ(Bytes().size(), size);  // the held pages are reused once it ended
  KV_EXPECT_OK(CheckDB(*db_));
}

TEST_F(KvBucketTest, DeletionsMergeNodesUntilTheBucketIsInlineAgain) {
  // Long keys, so that the branches need more than one page.
  auto Key = [](int i) { return "key" + std::to_string(100000 + i) + std::string(33, 'x'); };
  KV_ASSERT_OK(Update([&](Tx& tx) {
    auto b = tx.CreateBucket("b");
    for (int i = 0; i < 3000; i++) {
      if (Error err = b.value->Put(Key(i), std::string(60, 'v')); !err.ok()) {
        return err;
      }
    }
    return Error();
  }));
  CheckStats full;
  KV_ASSERT_OK(CheckDB(*db_, &full));
  EXPECT_GT(full.branch_pages, 1u);  // a root branch over branches
  EXPECT_GT(full.leaf_pages, 100u);
  // Delete all but every 50th key, over several transactions.
  for (int start = 0; start < 3000; start += 1000) {
    KV_ASSERT_OK(Update([&, start](Tx& tx) {
      Bucket* b = tx.GetBucket("b");
      for (int i = start; i < start + 1000; i++) {
        if (i % 50 == 0) continue;
        if (Error err = b->Delete(Key(i)); !err.ok()) return err;
      }
      return Error();
    }));
    KV_ASSERT_OK(CheckDB(*db_));
  }
  CheckStats thin;
  KV_ASSERT_OK(CheckDB(*db_, &thin));
  // The 60 keys left take 118 bytes each (16 + 42 + 60), about 7 KB together, so their leaves must
  // have merged and not stayed behind nearly empty.
  EXPECT_LT(thin.leaf_pages, full.leaf_pages / 10);
  EXPECT_GT(thin.free_pages, full.leaf_pages / 2);
  KV_ASSERT_OK(View([&](Tx& tx) {
    size_t n = 0;
    KV_EXPECT_OK(tx.GetBucket("b")->ForEach([&](auto, auto) {
      n++;
      return Error();
    }));
    EXPECT_EQ(n, 60u);
    EXPECT_EQ(tx.GetBucket("b")->Get(Key(50)), std::string(60, 'v'));
    return Error();
  }));
  KV_ASSERT_OK(Update([&](Tx& tx) {
    Bucket* b = tx.GetBucket("b");
    for (int i = 50; i < 3000; i += 50) {
      if (Error err = b->Delete(Key(i)); !err.ok()) return err;
    }
    return Error();
  }));
  // Bucket header, page header, element header, key and value: 150 bytes. The key left is number
  // 0, since the loop above starts at 50.
  EXPECT_EQ(TopLevelValue("b").size(), 16u + 16u + 16u + 42u + 60u);  // one key left, inline
  CheckStats last;
  KV_ASSERT_OK(CheckDB(*db_, &last));
  EXPECT_EQ(last.branch_pages, 0u);
}

TEST_F(KvBucketTest, ValuesBeyondAPageRoundTrip) {
  std::string big(5 * P + 123, '\0');
  // Multiplying by 7 runs through all 256 byte values, zero included, so the value must be kept by
  // its length and not up to a terminator.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
  KV_ASSERT_OK(Update([&](Tx& tx) {
    auto b = tx.CreateBucket("b");
    KV_EXPECT_OK(b.value->Put("big", big));
    return b.value->Put("small", "s");
  }));
  Reopen();
  KV_EXPECT_OK(CheckDB(*db_));
  KV_ASSERT_OK(View([&](Tx& tx) {
    EXPECT_EQ(tx.GetBucket("b")->Get("big"), big);
    EXPECT_EQ(tx.GetBucket("b")->Get("small"), "s");
    return Error();
  }));
}

TEST(KvFreelistFormTest, FreelistOf65535IdsOrMoreUsesTheEscapedCount) {
  // Small pages keep the file at about 70 MiB.
  constexpr uint64_t kPage = 1024;
  platform::MemFileSystem fs(kPage);
  Options o;
  o.fs = &fs;
  auto db = DB::Open("f.db", 0600, o);
  ASSERT_TRUE(db.ok());
  KV_ASSERT_OK(db.value->Update([](Tx& tx) {
    auto b = tx.CreateBucket("b");
    if (!b.ok()) return b.err;
    return b.value->Put("huge", std::string(70000 * kPage, 'h'));
  }));
  KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.GetBucket("b")->Delete("huge"); }));
  // Checks the form of the current freelist in the raw file and returns how many ids it holds.
  auto list_of = [&] {
    std::string d = fs.Contents("f.db");
    Meta m0 = DecodeMeta(d.data() + 16), m1 = DecodeMeta(d.data() + kPage + 16);
    const Meta& m = m1.txid > m0.txid ? m1 : m0;
    const char* list = d.data() + m.freelist * kPage;
    // 0xFFFF in the 16-bit count at offset 10 says that the real count is the 64-bit number right
    // after the 16-byte page header.
    EXPECT_EQ(GetU16(list + 10), 0xFFFF);
    // The page header gives the number of overflow pages at offset 12, so the run is that many
    // pages plus one.
    auto ids = DecodeFreelist(list, (GetU32(list + 12) + 1) * kPage, m.hwm);
    EXPECT_TRUE(ids.ok()) << ids.err.message();
    EXPECT_EQ(GetU64(list + 16), ids.value.size());
    return ids.value.size();
  };
  const size_t listed = list_of();
  EXPECT_GT(listed, 70000u);
  db.value.reset();
  db = DB::Open("f.db", 0600, o);  // read back with all its ids
  ASSERT_TRUE(db.ok());
  CheckStats stats;
  KV_ASSERT_OK(CheckDB(*db.value, &stats));
  EXPECT_EQ(stats.free_pages, listed);
  // The next commit writes the escaped form again, and fills the free space.
  const uint64_t size = fs.Size("f.db");
  KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.GetBucket("b")->Put("k", "v"); }));
  list_of();
  // 60000 pages fit in the 70000 freed and leave room for the freelist and the changed nodes, so
  // the file must not grow.
  KV_ASSERT_OK(db.value->Update(
      [](Tx& tx) { return tx.GetBucket("b")->Put("huge", std::string(60000 * kPage, 'h')); }));
  EXPECT_EQ(fs.Size("f.db"), size);
  KV_EXPECT_OK(CheckDB(*db.value));
}

}  // namespace
}  // namespace kavo::store::kv
