// Damaged files give errors, never a crash, an endless loop or a read
// outside the file (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include <random>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/freelist.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using platform::MemFileSystem;
using testing::CheckDB;

// Nothing here sets Options::page_size, so a new file takes its page size from the file system;
// the byte offsets computed below hold as long as that is 4096 as well.
constexpr size_t P = 4096;

// Visits everything reachable, nested buckets to a bounded depth (a
// damaged file may nest a bucket in itself), reading every value.
Error Walk(Bucket* b, int depth) {
  // Cutting off counts as success, so the walk itself does not report a bucket nested in itself;
  // another of Exercise's steps has to find it.
  if (depth > 40) return Error();
  std::vector<std::string> nested;
  // A missing value marks a nested bucket. Its name is copied and the bucket opened after the
  // iteration ends, so nothing depends on the view outliving the callback.
  Error err = b->ForEach([&](std::string_view k, std::optional<std::string_view> v) {
    if (!v) nested.emplace_back(k);
    return Error();
  });
  if (!err.ok()) return err;
  for (const std::string& name : nested) {
    (void)b->Get(name);
    if (Bucket* c = b->GetBucket(name)) {
      if (Error e = Walk(c, depth + 1); !e.ok()) return e;
    }
  }
  return Error();
}

// Opens, walks, checks and changes the file; every step may fail, none may
// crash. Returns the first error, or "" when all went through.
std::string Exercise(MemFileSystem& fs) {
  Options o;
  o.fs = &fs;
  auto db = DB::Open("d.db", 0600, o);
  if (!db.ok()) return db.err.message();
  std::string first;
  auto note = [&](const Error& e) {
    if (!e.ok() && first.empty()) first = e.message();
  };
  note(db.value->View([](Tx& tx) { return Walk(tx.Root(), 0); }));
  note(CheckDB(*db.value));
  // Makes the commit change much of the file: of the fixture's four buckets, top0 and top2 each
  // take 30 values of 300 bytes, 9000 in all and so more than two pages, while top1 and top3 are
  // deleted. The names are gathered first because the loop removes buckets from the tree being
  // listed.
  note(db.value->Update([](Tx& tx) {
    std::vector<std::string> names;
    Error err = tx.ForEach([&](std::string_view k, auto) {
      names.emplace_back(k);
      return Error();
    });
    if (!err.ok()) return err;
    for (size_t i = 0; i < names.size(); i++) {
      Bucket* b = tx.GetBucket(names[i]);
      if (!b) continue;
      if (i % 2) {
        if (Error e = tx.DeleteBucket(names[i]); !e.ok()) return e;
        continue;
      }
      for (int k = 0; k < 30; k++) {
        if (Error e = b->Put("new" + std::to_string(k), std::string(300, 'n')); !e.ok()) return e;
      }
      if (Error e = b->Delete("k3"); !e.ok()) return e;
    }
    return tx.CreateBucketIfNotExists("fresh").err;
  }));
  note(db.value->View([](Tx& tx) { return Walk(tx.Root(), 0); }));
  return first;
}

class KvDamageTest : public ::testing::Test {
 protected:
  // Builds the image the tests damage: four buckets of 120 small values, each also given a value
  // longer than a page and two levels of nested buckets. The small values add up to 18930 bytes
  // per bucket, more than four pages, so a bucket's tree needs a branch page above its leaves.
  void SetUp() override {
    Options o;
    o.fs = &fs_;
    auto db = DB::Open("d.db", 0600, o);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([](Tx& tx) {
      for (int t = 0; t < 4; t++) {
        auto top = tx.CreateBucket("top" + std::to_string(t));
        if (!top.ok()) return top.err;
        for (int i = 0; i < 120; i++) {
          // Lengths run from 40 to 280 bytes: i = 10 gives 40 + 1 * 30 = 70.
          Error err = top.value->Put("k" + std::to_string(i),
                                     std::string(static_cast<size_t>(40 + i % 9 * 30), 'v'));
          if (!err.ok()) return err;
        }
        KV_EXPECT_OK(top.value->Put("big", std::string(3 * P, 'B')));
        auto nested = top.value->CreateBucket("nested");
        KV_EXPECT_OK(nested.value->Put("a", "b"));
        auto deep = nested.value->CreateBucket("deep");
        KV_EXPECT_OK(deep.value->Put("c", std::string(2000, 'c')));
      }
      return Error();
    }));
    // Something freed, so that the freelist is not empty.
    KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.GetBucket("top0")->Delete("big"); }));
    KV_ASSERT_OK(CheckDB(*db.value));
    good_ = fs_.Contents("d.db");
    // The records start 16 bytes into pages 0 and 1. The one with the greater transaction id is
    // current, the same choice readCurrentMeta makes, so meta_ names the pages the store will use
    // on opening.
    Meta m0 = DecodeMeta(good_.data() + 16), m1 = DecodeMeta(good_.data() + P + 16);
    meta_ = m1.txid > m0.txid ? m1 : m0;
  }

  // The page of the current state's root bucket tree that is a leaf of
  // top-level buckets, and the page of "top1"'s tree root.
  pgid_t TopRoot(const std::string& name) {
    NodeView root{good_.data() + meta_.root * P, P};
    for (size_t i = 0; i < root.count(); i++) {
      if (root.key(i) == name) return GetU64(root.value(i).data());
    }
    ADD_FAILURE() << name;
    return 0;
  }

  std::string Run(const std::string& bytes) {
    MemFileSystem fs;
    fs.SetContents("d.db", bytes);
    return Exercise(fs);
  }

  MemFileSystem fs_;
  std::string good_;
  Meta meta_;
};

TEST_F(KvDamageTest, TheUndamagedFileGoesThroughEveryStep) { EXPECT_EQ(Run(good_), ""); }

TEST_F(KvDamageTest, RandomBytesAndTruncation) {
  std::mt19937 rng(7);
  int failures = 0;
  for (int round = 0; round < 300; round++) {
    std::string d = good_;
    int flips = 1 + static_cast<int>(rng() % 8);
    // Aim at the pages in use most of the time: they hold the structure.
    for (int f = 0; f < flips; f++) {
      size_t page = 2 + rng() % (meta_.hwm - 2);
      // About one write in three may land anywhere, meta pages included. The others hit the first
      // 64 bytes of a page: its 16-byte header and, on a branch or leaf, three elements of 16
      // bytes.
      size_t at = rng() % 3 == 0 ? rng() % d.size() : page * P + rng() % 64;
      d[at] = static_cast<char>(rng());
    }
    failures += !Run(d).empty();
  }
  // A round need not fail, as a changed byte may lie in a value or a free page, or even get its
  // old value again; the bound shows that a fair share of the damage was noticed.
  EXPECT_GT(failures, 50);
  // Length 0 is left unchecked, because Open turns an empty file into a new database. Lengths
  // 2048, 4096 and 6144 are below two pages. From there up to the high-water mark some page is cut
  // off, so a step has to fail; a cut past the mark may lose nothing.
  for (size_t len = 0; len < good_.size(); len += P / 2) {
    SCOPED_TRACE(len);
    std::string r = Run(good_.substr(0, len));
    if (len > 0 && len < 2 * P) {
      EXPECT_EQ(r, "file size too small");
    } else if (len >= 2 * P && len < meta_.hwm * P) {
      EXPECT_NE(r, "");
    }
  }
}

// The offsets below follow the page layout: the id at 0, the kind at 8, the element count at 10,
// the overflow at 12 and the elements from 16 on, 16 bytes apiece. In a leaf element the key
// offset is at 4, the key size at 8 and the value size at 12; a branch element has its child's id
// at 8.
TEST_F(KvDamageTest, DamagedPagesAndReferences) {
  const pgid_t top1 = TopRoot("top1");
  ASSERT_EQ(ReadPageHeader(good_.data() + top1 * P).flags, kBranchPage);
  const pgid_t leaf = GetU64(good_.data() + top1 * P + 16 + 8);  // its first child
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* want;  // a part of the error
  } cases[] = {
      {"root page of freelist kind",
       [&](std::string& d) { PutU16(d.data() + meta_.root * P + 8, kFreelistPage); },
       "kind 16 where a branch or leaf belongs"},
      {"page of meta kind", [&](std::string& d) { PutU16(d.data() + top1 * P + 8, kMetaPage); },
       "kind 4"},
      {"page with another page's id",
       [&](std::string& d) { PutU64(d.data() + leaf * P, leaf + 1); }, "holds page id"},
      {"key offset outside the page",
       [&](std::string& d) { PutU32(d.data() + leaf * P + 16 + 4, 1u << 20); },
       "lies outside the page"},
      {"value size outside the page",
       [&](std::string& d) { PutU32(d.data() + leaf * P + 16 + 12, 1u << 24); },
       "lies outside the page"},
      {"second key of the root the same as the first",
       [&](std::string& d) {
         char* first = d.data() + meta_.root * P + 16;
         char* second = first + 16;  // its offsets count from its own element
         // Both elements must reach the same key bytes: were the first offset 64, the second,
         // counted from 16 bytes further on, has to be 48.
         PutU32(second + 4, GetU32(first + 4) - 16);
         PutU32(second + 8, GetU32(first + 8));
         PutU32(second + 12, GetU32(first + 12));
       },
       "keys out of order"},
      {"too many elements", [&](std::string& d) { PutU16(d.data() + leaf * P + 10, 4000); },
       "elements beyond the page"},
      {"overflow beyond the high-water mark",
       [&](std::string& d) { PutU32(d.data() + leaf * P + 12, 1u << 30); }, "overflow beyond"},
      {"branch naming itself", [&](std::string& d) { PutU64(d.data() + top1 * P + 16 + 8, top1); },
       "reached twice"},
      {"branch naming a page beyond the high-water mark",
       [&](std::string& d) { PutU64(d.data() + top1 * P + 16 + 8, meta_.hwm + 5); },
       "beyond the high-water mark"},
      {"branch naming a meta page",
       [&](std::string& d) { PutU64(d.data() + top1 * P + 16 + 8, 1); }, "meta page"},
      {"bucket whose tree is its parent's page",
       [&](std::string& d) {
         NodeView root{d.data() + meta_.root * P, P};
         for (size_t i = 0; i < root.count(); i++) {
           if (root.key(i) == "top2") {
             PutU64(const_cast<char*>(root.value(i).data()), meta_.root);
           }
         }
       },
       "reached twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = good_;
    c.damage(d);
    std::string got = Run(d);
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    EXPECT_EQ(got.rfind("database damaged: ", 0), 0u) << got;
  }
}

TEST_F(KvDamageTest, DamagedFreelistFailsToOpen) {
  const char* list = good_.data() + meta_.freelist * P;
  const size_t n = GetU16(list + 10);
  ASSERT_GE(n, 2u);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* want;
  } cases[] = {
      {"names page 0", [&](std::string& d) { PutU64(d.data() + meta_.freelist * P + 16, 0); },
       "database damaged: freelist: names meta page 0"},
      {"names page 1", [&](std::string& d) { PutU64(d.data() + meta_.freelist * P + 24, 1); },
       "database damaged: freelist: names meta page 1"},
      {"names a page twice",
       [&](std::string& d) { PutU64(d.data() + meta_.freelist * P + 24, GetU64(list + 16)); },
       "twice"},
      {"names the root page",
       [&](std::string& d) { PutU64(d.data() + meta_.freelist * P + 16, meta_.root); }, "in use"},
      {"names a page beyond the high-water mark",
       [&](std::string& d) { PutU64(d.data() + meta_.freelist * P + 16, meta_.hwm); },
       "beyond the high-water mark"},
      {"count beyond its run",
       [&](std::string& d) { PutU16(d.data() + meta_.freelist * P + 10, 600); },
       "ids beyond the page run"},
      {"escaped count beyond its run",
       [&](std::string& d) {
         // A count field of 0xFFFF says that the real count stands in the first eight bytes after
         // the header, here 2^60.
         PutU16(d.data() + meta_.freelist * P + 10, 0xFFFF);
         PutU64(d.data() + meta_.freelist * P + 16, uint64_t{1} << 60);
       },
       "ids beyond the page run"},
      {"not a freelist page",
       [&](std::string& d) { PutU16(d.data() + meta_.freelist * P + 8, kLeafPage); },
       "page of kind 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = good_;
    c.damage(d);
    EXPECT_NE(Run(d).find(c.want), std::string::npos) << Run(d);
  }
}

// Page offsets are page id times page size. A high-water mark whose
// offset lies beyond the largest file would wrap round, aiming the next
// allocation's write at a meta page: such a file does not open. At the
// largest mark that opens, an allocation beyond it fails and writes
// nothing.
TEST_F(KvDamageTest, HighWaterMarksBeyondTheLargestFile) {
  // Encodes the whole record anew, so that it stays valid apart from the mark. It goes to the page
  // its transaction id selects, odd ids to page 1, and keeps that id, so it is still the current
  // one.
  auto withMark = [&](uint64_t hwm) {
    std::string d = good_;
    Meta m = meta_;
    m.hwm = hwm;
    const std::string page = EncodeMetaPage(m);
    d.replace((m.txid % 2) * P, P, page);
    return d;
  };
  // With pages of 4096 bytes the first mark is 2^52, whose offset of 2^64 would wrap to 0; the
  // second is one page past 2^48 bytes; the third is the greatest value the field can hold.
  for (uint64_t hwm : {UINT64_MAX / P + 1, (uint64_t{1} << 48) / P + 1, UINT64_MAX}) {
    SCOPED_TRACE(hwm);
    EXPECT_EQ(Run(withMark(hwm)), "database damaged: high-water mark " + std::to_string(hwm));
  }
  uint64_t at = 0;
  EXPECT_FALSE(PageOffset(UINT64_MAX / P + 1, P, &at));
  ASSERT_TRUE(PageOffset((uint64_t{1} << 48) / P, P, &at));
  EXPECT_EQ(at, uint64_t{1} << 48);

  const std::string largest = withMark((uint64_t{1} << 48) / P);
  MemFileSystem fs;
  fs.SetContents("d.db", largest);
  Options o;
  o.fs = &fs;
  auto db = DB::Open("d.db", 0600, o);
  ASSERT_TRUE(db.ok()) << db.err.message();
  EXPECT_EQ(db.value
                ->Update([](Tx& tx) {
                  Bucket* b = tx.GetBucket("top1");
                  // The 200 values take 400000 bytes, about 98 pages, so the commit has to
                  // allocate beyond the mark.
                  for (int i = 0; i < 200; i++) {
                    if (Error e = b->Put("fill" + std::to_string(i), std::string(2000, 'f'));
                        !e.ok()) {
                      return e;
                    }
                  }
                  return Error();
                })
                .message(),
            "mmap too large");
  EXPECT_TRUE(fs.Contents("d.db") == largest);
}

}  // namespace
}  // namespace kavo::store::kv
