// Commits worked out by hand from the file-format rules: the pages each
// commit takes, what its freelist lists, the file's length, and the exact
// order of writes, length changes and syncs. Within one commit this store
// writes nested buckets before their parents (the order is its own choice).
#include "store/kv/tx.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kavo::store::kv
