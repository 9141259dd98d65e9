// Commits worked out by hand from the file-format rules: the pages each
// commit takes, what its freelist lists, the file's length, and the exact
// order of writes, length changes and syncs. Within one commit this store
// writes nested buckets before their parents (the order is its own choice).
#include "store/kv/tx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/meta.h"
#include "store/kv/testing/kv_testing.h"

namespace kavo::store::kv {
namespace {

using testing::CheckDB;

// Passes everything to another FileSystem and logs, in page units, what its
// files do: "w4" a one-page write at page 4, "w7x2" a two-page write,
// "s" a data sync, "F" a full sync, "t32768" a length change.
class RecordingFs final : public platform::FileSystem {
 public:
  explicit RecordingFs(platform::FileSystem* base) : base_(base) {}
  Result<std::unique_ptr<platform::File>> Open(const std::string& path, uint32_t mode) override {
    auto f = base_->Open(path, mode);
    if (!f.ok()) return f;
    return {std::make_unique<Rec>(std::move(f.value), this), {}};
  }
  size_t PageSize() const override { return base_->PageSize(); }
  // The log since the last call.
  std::vector<std::string> Take() { return std::exchange(log_, {}); }

 private:
  class Rec final : public platform::File {
   public:
    Rec(std::unique_ptr<platform::File> f, RecordingFs* fs) : f_(std::move(f)), fs_(fs) {}
    Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
      return f_->ReadAt(offset, buf);
    }
    Error WriteAt(uint64_t offset, std::string_view data) override {
      const uint64_t p = fs_->PageSize();
      std::string e = "w" + std::to_string(offset / p);
      if (offset % p != 0) e += "+" + std::to_string(offset % p);
      if (data.size() != p) e += "x" + std::to_string(data.size() / p);
      if (data.size() % p != 0) e += "+" + std::to_string(data.size() % p);
      fs_->log_.push_back(e);
      return f_->WriteAt(offset, data);
    }
    Error Sync() override {
      fs_->log_.push_back("s");
      return f_->Sync();
    }
    Error FullSync() override {
      fs_->log_.push_back("F");
      return f_->FullSync();
    }
    Error Truncate(uint64_t length) override {
      fs_->log_.push_back("t" + std::to_string(length));
      return f_->Truncate(length);
    }
    Result<uint64_t> Size() override { return f_->Size(); }
    Result<platform::FileIdentity> Identity() override { return f_->Identity(); }
    Result<bool> TryLock(bool exclusive) override { return f_->TryLock(exclusive); }
    Error Unlock() override { return f_->Unlock(); }
    Error Close() override { return f_->Close(); }

   private:
    std::unique_ptr<platform::File> f_;
    RecordingFs* fs_;
  };

  platform::FileSystem* base_;
  std::vector<std::string> log_;
};

using Ops = std::vector<std::string>;
using Ids = std::vector<uint64_t>;

// The state a file's bytes name, decoded here without the store's code.
struct State {
  uint64_t root = 0, freelist = 0, hwm = 0, txid = 0;
  uint32_t freelist_overflow = 0;
  Ids free;
};

State CurrentState(const std::string& d, uint64_t p) {
  const char* r0 = d.data() + 16;
  const char* r1 = d.data() + p + 16;
  const char* rec = GetU64(r1 + 48) > GetU64(r0 + 48) ? r1 : r0;
  State s{GetU64(rec + 16), GetU64(rec + 32), GetU64(rec + 40), GetU64(rec + 48), 0, {}};
  const char* list = d.data() + s.freelist * p;
  EXPECT_EQ(GetU16(list + 8), kFreelistPage);
  EXPECT_EQ(GetU64(list), s.freelist);
  s.freelist_overflow = GetU32(list + 12);
  uint64_t n = GetU16(list + 10);
  size_t at = 16;
  if (n == 0xFFFF) {
    n = GetU64(list + 16);
    at = 24;
  }
  for (uint64_t i = 0; i < n; i++) s.free.push_back(GetU64(list + at + 8 * i));
  return s;
}

// The value of key in the leaf page `page` of the bytes.
std::string LeafValue(const std::string& d, uint64_t p, uint64_t page, std::string_view key) {
  const char* pg = d.data() + page * p;
  EXPECT_EQ(GetU16(pg + 8), kLeafPage);
  for (size_t i = 0; i < GetU16(pg + 10); i++) {
    const char* e = pg + 16 + 16 * i;
    if (std::string_view(e + GetU32(e + 4), GetU32(e + 8)) == key) {
      return std::string(e + GetU32(e + 4) + GetU32(e + 8), GetU32(e + 12));
    }
  }
  ADD_FAILURE() << "no key " << key << " on page " << page;
  return "";
}

class KvCommitRulesTest : public ::testing::Test {
 protected:
  void Open(size_t page_size) {
    mem_ = std::make_unique<platform::MemFileSystem>(page_size);
    rec_ = std::make_unique<RecordingFs>(mem_.get());
    p_ = page_size;
    Reopen();
  }
  void Reopen() {
    db_.reset();
    Options o;
    o.fs = rec_.get();
    auto db = DB::Open("c.db", 0600, o);
    ASSERT_TRUE(db.ok()) << db.err.message();
    db_ = std::move(db.value);
    rec_->Take();
  }
  std::string Bytes() { return mem_->Contents("c.db"); }

  // Commits fn and compares the log and the resulting state with the
  // expected ones.
  void Commit(const std::function<Error(Tx&)>& fn, const Ops& ops, const State& want,
              uint64_t length) {
    KV_ASSERT_OK(db_->Update(fn));
    EXPECT_EQ(rec_->Take(), ops);
    const std::string d = Bytes();
    State got = CurrentState(d, p_);
    EXPECT_EQ(got.txid, want.txid);
    EXPECT_EQ(got.root, want.root);
    EXPECT_EQ(got.freelist, want.freelist);
    EXPECT_EQ(got.freelist_overflow, want.freelist_overflow);
    EXPECT_EQ(got.hwm, want.hwm);
    EXPECT_EQ(got.free, want.free);
    EXPECT_EQ(d.size(), length);
    // The meta page of transaction t lies in slot t mod 2.
    EXPECT_EQ(GetU64(d.data() + (want.txid % 2) * p_), want.txid % 2);
    EXPECT_EQ(GetU64(d.data() + (want.txid % 2) * p_ + 64), want.txid);
    KV_EXPECT_OK(CheckDB(*db_));
  }

  std::unique_ptr<platform::MemFileSystem> mem_;
  std::unique_ptr<RecordingFs> rec_;
  uint64_t p_ = 0;
  std::unique_ptr<DB> db_;
};

Error Nothing(Tx&) { return Error(); }

// A bucket that grows past the inline limit and shrinks back, a nested
// bucket with an overflow run that is made and deleted again, empty
// commits, and growth after a reopening, with P = 4096.
TEST_F(KvCommitRulesTest, PageIdsFreelistsAndLengthsOfASeriesOfCommits) {
  Open(4096);
  constexpr uint64_t K32 = 32768;
  // The worked example: root leaf to 4, freelist to 5, growth to M.
  Commit([](Tx& tx) { return tx.CreateBucket("a").err; },
         Ops{"t32768", "F", "w4", "w5", "s", "w0", "s"}, State{4, 5, 6, 2, 0, Ids{2, 3}}, K32);
  // Nothing changed: the old freelist page 5 is pending, the new run is the
  // lowest free page.
  Commit(Nothing, Ops{"w2", "s", "w1", "s"}, State{4, 2, 6, 3, 0, Ids{3, 5}}, K32);
  // "a" stays inline; only the root leaf and the freelist move.
  Commit([](Tx& tx) { return tx.GetBucket("a")->Put("k", "v"); }, Ops{"w3", "w5", "s", "w0", "s"},
         State{3, 5, 6, 4, 0, Ids{2, 4}}, K32);
  {
    // Exact bytes of the root leaf: one bucket element holding the inline
    // page image of "a".
    const std::string d = Bytes();
    std::string page(d.substr(3 * p_, p_));
    std::string want(p_, '\0');
    PutU64(want.data(), 3);
    PutU16(want.data() + 8, kLeafPage);
    PutU16(want.data() + 10, 1);
    PutU32(want.data() + 16, kBucketElement);
    PutU32(want.data() + 20, 16);
    PutU32(want.data() + 24, 1);
    PutU32(want.data() + 28, 50);
    want[32] = 'a';
    // Value at 33: header (root 0, sequence 0), then the leaf image.
    PutU16(want.data() + 33 + 16 + 8, kLeafPage);
    PutU16(want.data() + 33 + 16 + 10, 1);
    char* e = want.data() + 33 + 32;
    PutU32(e + 4, 16);
    PutU32(e + 8, 1);
    PutU32(e + 12, 1);
    e[16] = 'k';
    e[17] = 'v';
    EXPECT_EQ(page, want);
  }
  // 16 + 16 + 1 + 2000 > 1024: "a" gets page 2; the freelist's page raises
  // the mark to 7, but (7 + 1) x P does not exceed the recorded 32768.
  Commit([](Tx& tx) { return tx.GetBucket("a")->Put("k", std::string(2000, 'x')); },
         Ops{"w2", "w4", "w6", "s", "w1", "s"}, State{4, 6, 7, 5, 0, Ids{3, 5}}, K32);
  EXPECT_EQ(LeafValue(Bytes(), p_, 4, "a"),
            std::string("\2\0\0\0\0\0\0\0", 8) + std::string(8, '\0'));
  // Back inline: page 2 of "a" is freed with the old root leaf and freelist.
  Commit([](Tx& tx) { return tx.GetBucket("a")->Put("k", "v"); }, Ops{"w3", "w5", "s", "w0", "s"},
         State{3, 5, 7, 6, 0, Ids{2, 4, 6}}, K32);
  EXPECT_EQ(LeafValue(Bytes(), p_, 3, "a").size(), 50u);
  // A nested bucket of two pages: no run of 2 among 2, 4, 6, so 7 and 8 at
  // the mark. The freelist comes from the free ids: no growth, the write
  // past the end extends the file.
  Commit(
      [](Tx& tx) {
        auto n = tx.GetBucket("a")->CreateBucket("n");
        if (!n.ok()) return n.err;
        return n.value->Put("big", std::string(5000, 'b'));
      },
      Ops{"w2", "w4", "w6", "w7x2", "s", "w1", "s"}, State{4, 6, 9, 7, 0, Ids{3, 5}}, 9 * 4096);
  // Deleting it frees its run 7-8, and "a" (no longer holding a bucket)
  // goes inline again, freeing page 2.
  Commit([](Tx& tx) { return tx.GetBucket("a")->DeleteBucket("n"); },
         Ops{"w3", "w5", "s", "w0", "s"}, State{3, 5, 9, 8, 0, Ids{2, 4, 6, 7, 8}}, 9 * 4096);
  Commit(Nothing, Ops{"w2", "s", "w1", "s"}, State{3, 2, 9, 9, 0, Ids{4, 5, 6, 7, 8}}, 9 * 4096);
  // After a reopening no length is recorded: M is 65536 for the 36864-byte
  // file, and the freelist raising the mark sets the length to it. A node
  // of 16 + 16 + 1 + 20000 bytes takes the run 4-8.
  Reopen();
  Commit([](Tx& tx) { return tx.CreateBucket("z").value->Put("v", std::string(20000, 'z')); },
         Ops{"t65536", "F", "w4x5", "w9", "w10", "s", "w0", "s"},
         State{9, 10, 11, 10, 0, Ids{2, 3}}, 65536);
}

// S = 16 + 8N is exactly one page here, yet the run is floor(S / P) + 1 = 2
// pages; N counts the ids before the run is taken, which then lists fewer.
TEST_F(KvCommitRulesTest, FreelistRunSizeCountsIdsBeforeTakingItsOwnRun) {
  Open(1024);
  // A node of 16 + 16 + 1 + 124967 = 125000 bytes: a run of 123 pages.
  Commit([](Tx& tx) { return tx.CreateBucket("b").value->Put("v", std::string(124967, 'v')); },
         Ops{"t262144", "F", "w4x123", "w127", "w128", "s", "w0", "s"},
         State{127, 128, 129, 2, 0, Ids{2, 3}}, 262144);
  // Free 3 plus pending 4-128 (125 ids): N = 126, S = 1024.
  Ids all;
  for (uint64_t id = 3; id <= 128; id++) all.push_back(id);
  Commit([](Tx& tx) { return tx.GetBucket("b")->Delete("v"); }, Ops{"w2", "w129x2", "s", "w1", "s"},
         State{2, 129, 131, 3, 1, all}, 262144);
  // N = 126 free + 2 pending: S = 1040, two pages, taken at 3-4.
  Ids rest(all.begin() + 2, all.end());
  rest.push_back(129);
  rest.push_back(130);
  Commit(Nothing, Ops{"w3x2", "s", "w0", "s"}, State{2, 3, 131, 4, 1, rest}, 262144);
  const std::string d = Bytes();
  EXPECT_EQ(GetU16(d.data() + 3 * 1024 + 10), 126u);
  // Every byte of the run past the last id is zero.
  EXPECT_EQ(d.substr(3 * 1024 + 16 + 8 * 126, 2 * 1024 - 16 - 8 * 126),
            std::string(2 * 1024 - 16 - 8 * 126, '\0'));
}

// Pages freed by a transaction whose id is not below that of an open
// read-only transaction stay pending: here the reader's own state's
// transaction freed 2 and 3.
TEST_F(KvCommitRulesTest, PagesFreedByTheReadersOwnTransactionStayPending) {
  Open(4096);
  Commit([](Tx& tx) { return tx.CreateBucket("a").err; },
         Ops{"t32768", "F", "w4", "w5", "s", "w0", "s"}, State{4, 5, 6, 2, 0, Ids{2, 3}}, 32768);
  auto reader = db_->Begin(false);
  ASSERT_TRUE(reader.ok());
  ASSERT_EQ(reader.value->id(), 2u);
  // Listed (they are pending), but the new run is taken at the mark.
  Commit(Nothing, Ops{"w6", "s", "w1", "s"}, State{4, 6, 7, 3, 0, Ids{2, 3, 5}}, 32768);
  reader.value->Rollback();
  Commit(Nothing, Ops{"w2", "s", "w0", "s"}, State{4, 2, 7, 4, 0, Ids{3, 5, 6}}, 32768);
}

// Checks, from the bytes alone, the layout rules the structural checker
// does not look at: key offsets of the packed data area, overflow counts of
// floor(size / P), zero bytes wherever no field is, meta and freelist page
// headers, branch keys equal to their children's first keys, and the inline
// rule (a bucket written by this store is inline exactly when it is one
// leaf without nested buckets of at most P / 4 bytes). Returns the first
// fault, or "".
class LayoutChecker {
 public:
  LayoutChecker(const std::string& d, uint64_t p) : d_(d), p_(p) {}

  std::string Run() {
    for (uint64_t slot = 0; slot < 2; slot++) {
      const char* pg = d_.data() + slot * p_;
      if (GetU64(pg) != slot || GetU16(pg + 8) != kMetaPage || GetU16(pg + 10) != 0 ||
          GetU32(pg + 12) != 0)
        return "meta page " + std::to_string(slot) + ": header";
      if (GetU32(pg + 24) != p_ || GetU32(pg + 28) != 0) return "meta record fields";
      if (GetU64(pg + 72) != Fnv1a64(pg + 16, 56)) return "meta checksum";
      if (!Zero(slot * p_ + 80, p_ - 80)) return "meta page " + std::to_string(slot) + ": tail";
    }
    const State s = CurrentState(d_, p_);
    const char* list = d_.data() + s.freelist * p_;
    const uint64_t run = (uint64_t{s.freelist_overflow} + 1) * p_;
    const uint64_t used = 16 + 8 * s.free.size() + (GetU16(list + 10) == 0xFFFF ? 8 : 0);
    if ((s.free.size() >= 0xFFFF) != (GetU16(list + 10) == 0xFFFF)) return "freelist count form";
    if (used > run || !Zero(s.freelist * p_ + used, run - used)) return "freelist tail";
    for (size_t i = 1; i < s.free.size(); i++) {
      if (s.free[i] <= s.free[i - 1]) return "freelist not ascending";
    }
    std::string first;
    return Node(s.root, &first, false);
  }

 private:
  bool Zero(uint64_t at, uint64_t n) const {
    if (at + n > d_.size()) return false;
    for (uint64_t i = 0; i < n; i++) {
      if (d_[at + i] != '\0') return false;
    }
    return true;
  }

  // Checks the elements of the image at `at` (page run or inline image),
  // its data area and its tail up to `end`; *size gets 16 + the element
  // sizes.
  std::string Packing(uint64_t at, uint64_t end, uint64_t* size) const {
    const char* pg = d_.data() + at;
    const bool leaf = GetU16(pg + 8) == kLeafPage;
    const uint64_t n = GetU16(pg + 10);
    if (n > 65534) return "too many elements";
    uint64_t expect = 16 * n, total = 16;
    for (uint64_t i = 0; i < n; i++) {
      const char* e = pg + 16 + 16 * i;
      const uint64_t koff = leaf ? GetU32(e + 4) : GetU32(e);
      const uint64_t ksize = leaf ? GetU32(e + 8) : GetU32(e + 4);
      const uint64_t vsize = leaf ? GetU32(e + 12) : 0;
      if (koff != expect) return "key offset of element " + std::to_string(i);
      if (leaf && GetU32(e) > kBucketElement) return "element flags";
      expect = koff - 16 + ksize + vsize;
      total += 16 + ksize + vsize;
    }
    *size = total;
    if (at + total > end || !Zero(at + total, end - at - total)) return "bytes past the data";
    return "";
  }

  std::string Key(uint64_t at, uint64_t i) const {
    const char* pg = d_.data() + at;
    const char* e = pg + 16 + 16 * i;
    if (GetU16(pg + 8) == kLeafPage) return std::string(e + GetU32(e + 4), GetU32(e + 8));
    return std::string(e + GetU32(e), GetU32(e + 4));
  }

  // A node run at page id; *first gets its first key. nested: the root of
  // a nested bucket, which the inline rule applies to.
  std::string Node(uint64_t id, std::string* first, bool nested) {
    const std::string where = "page " + std::to_string(id) + ": ";
    const char* pg = d_.data() + id * p_;
    if (GetU64(pg) != id) return where + "page id";
    const uint16_t kind = GetU16(pg + 8);
    if (kind != kLeafPage && kind != kBranchPage) return where + "kind";
    const uint64_t end = id * p_ + (uint64_t{GetU32(pg + 12)} + 1) * p_;
    uint64_t size = 0;
    if (std::string f = Packing(id * p_, end, &size); !f.empty()) return where + f;
    if (GetU32(pg + 12) != size / p_) return where + "overflow count";
    const uint64_t n = GetU16(pg + 10);
    if (n > 0) *first = Key(id * p_, 0);
    bool holds_bucket = false;
    for (uint64_t i = 0; i < n; i++) {
      const char* e = pg + 16 + 16 * i;
      if (kind == kBranchPage) {
        std::string child_first;
        if (std::string f = Node(GetU64(e + 8), &child_first, false); !f.empty()) return f;
        if (child_first != Key(id * p_, i)) return where + "branch key is not its child's first";
        continue;
      }
      if (!(GetU32(e) & kBucketElement)) continue;
      holds_bucket = true;
      const uint64_t v = id * p_ + 16 + 16 * i + GetU32(e + 4) + GetU32(e + 8);
      if (std::string f = Bucket(v, GetU32(e + 12)); !f.empty()) return where + f;
    }
    if (nested && kind == kLeafPage && !holds_bucket && size <= p_ / 4)
      return where + "small enough to be inline";
    return "";
  }

  std::string Bucket(uint64_t v, uint64_t vsize) {
    if (vsize < 16 || GetU64(d_.data() + v + 8) != 0) return "bucket header";
    const uint64_t root = GetU64(d_.data() + v);
    if (root != 0) {
      if (vsize != 16) return "paged bucket value of " + std::to_string(vsize) + " bytes";
      std::string first;
      return Node(root, &first, true);
    }
    const char* img = d_.data() + v + 16;
    if (GetU64(img) != 0 || GetU16(img + 8) != kLeafPage || GetU32(img + 12) != 0)
      return "inline page header";
    uint64_t size = 0;
    if (std::string f = Packing(v + 16, v + vsize, &size); !f.empty()) return "inline: " + f;
    if (size + 16 != vsize) return "inline value length";
    if (size > p_ / 4) return "inline bucket over P / 4";
    for (uint64_t i = 0; i < GetU16(img + 10); i++) {
      if (GetU32(img + 16 + 16 * i) & kBucketElement) return "inline bucket holding a bucket";
    }
    return "";
  }

  const std::string& d_;
  uint64_t p_;
};

// Random work on nested buckets (puts, deletes, values beyond a page,
// bucket creation and deletion) with the layout checked after every commit.
TEST_F(KvCommitRulesTest, EveryPageWrittenFollowsTheLayout) {
  for (size_t page : {1024u, 4096u}) {
    SCOPED_TRACE(page);
    Open(page);
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int t = 0; t < 150; t++) {
      KV_ASSERT_OK(db_->Update([&](Tx& tx) {
        for (int i = 0; i < 20; i++) {
          auto top = tx.CreateBucketIfNotExists("top" + std::to_string(pick(3)));
          if (!top.ok()) return top.err;
          Bucket* b = top.value;
          for (size_t depth = pick(3); depth > 0; depth--) {
            auto sub = b->CreateBucketIfNotExists("sub" + std::to_string(pick(4)));
            if (!sub.ok()) return sub.err;
            b = sub.value;
          }
          const std::string key = "k" + std::to_string(pick(60));
          const size_t op = pick(10);
          Error err;
          if (op < 5) {
            const size_t len = pick(10) == 0 ? pick(3 * page) : pick(page / 8);
            err = b->Put(key, std::string(len, static_cast<char>('a' + t % 26)));
          } else if (op < 8) {
            err = b->Delete(key);
          } else if (b->GetBucket("sub1") != nullptr) {
            err = b->DeleteBucket("sub1");
          }
          if (!err.ok()) return err;
        }
        return Error();
      }));
      rec_->Take();
      ASSERT_EQ(LayoutChecker(Bytes(), p_).Run(), "") << "after commit " << t;
    }
    KV_EXPECT_OK(CheckDB(*db_));
    CheckStats stats;
    KV_ASSERT_OK(CheckDB(*db_, &stats));
    EXPECT_GT(stats.branch_pages, 0u);
    EXPECT_GT(stats.inline_buckets, 0u);
    EXPECT_GT(stats.buckets, stats.inline_buckets);
    EXPECT_GT(stats.overflow_runs, 0u);
  }
}

// The inline rule is applied only to buckets whose contents changed. "s"
// is made into a small bucket with a page of its own by shortening its
// value on the page: it keeps that form while only its sibling changes, and
// goes inline once it changes itself.
TEST_F(KvCommitRulesTest, OnlyChangedBucketsAreStoredByTheInlineRule) {
  Open(4096);
  KV_ASSERT_OK(db_->Update([](Tx& tx) {
    KV_EXPECT_OK(tx.CreateBucket("t").value->Put("x", "1"));
    return tx.CreateBucket("s").value->Put("k", std::string(2000, 'k'));
  }));
  db_.reset();
  std::string d = Bytes();
  const uint64_t s_root = GetU64(LeafValue(d, p_, CurrentState(d, p_).root, "s").data());
  PutU32(d.data() + s_root * p_ + 16 + 12, 10);  // value size 2000 -> 10
  mem_->SetContents("c.db", d);
  Reopen();
  KV_ASSERT_OK(db_->Update([](Tx& tx) { return tx.GetBucket("t")->Put("x", "2"); }));
  d = Bytes();
  std::string v = LeafValue(d, p_, CurrentState(d, p_).root, "s");
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(GetU64(v.data()), s_root);
  KV_ASSERT_OK(db_->Update([](Tx& tx) { return tx.GetBucket("s")->Put("k2", "y"); }));
  d = Bytes();
  const State st = CurrentState(d, p_);
  EXPECT_EQ(LeafValue(d, p_, st.root, "s").size(), 32u + 16 + 1 + 10 + 16 + 2 + 1);
  EXPECT_TRUE(std::count(st.free.begin(), st.free.end(), s_root));
  KV_EXPECT_OK(CheckDB(*db_));
}

}  // namespace
}  // namespace kavo::store::kv
