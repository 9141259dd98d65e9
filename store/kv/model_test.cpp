// Random operations across many transactions and reopenings, compared with
// an in-memory model, on a file large enough for branch pages, overflow
// runs, merges and reuse of freed pages.
#include <gtest/gtest.h>

#include <random>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using testing::CheckDB;
using testing::Tree;

// Holds one in-memory database file; the caller owns the model and passes it in. All choices draw
// on one seeded generator, so adding or reordering a draw changes the operations after it.
class ModelRun {
 public:
  explicit ModelRun(uint32_t seed) : rng_(seed) { options_.fs = &fs_; }

  // A failed ASSERT returns from here only and leaves db_ null.
  void Reopen() {
    db_.reset();
    auto db = DB::Open("m.db", 0600, options_);
    ASSERT_TRUE(db.ok()) << db.err.message();
    db_ = std::move(db.value);
  }

  // n must be at least 1: for 0, n - 1 wraps to the largest size_t.
  size_t Uniform(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  std::string Key() {
    std::string k = "k" + std::to_string(Uniform(250));
    if (Chance(0.1)) k += std::string(Uniform(300), 'p');
    return k;
  }
  std::string Value() {
    // Sizes by share: 65% 0 to 64 bytes, 25% 100 to 1499, 8% 1500 to 3999, 2% 4000 to 19999.
    size_t r = Uniform(100), n;
    if (r < 65) {
      n = Uniform(65);
    } else if (r < 90) {
      n = 100 + Uniform(1400);
    } else if (r < 98) {
      n = 1500 + Uniform(2500);
    } else {
      n = 4000 + Uniform(16000);
    }
    std::string v(n, '\0');
    char c = static_cast<char>(Uniform(256));
    // Bytes count up and wrap at 256 (from 254: 254, 255, 0, 1), so a value cut short or moved by
    // a few bytes differs from the model's.
    for (size_t i = 0; i < n; i++) v[i] = static_cast<char>(static_cast<size_t>(c) + i);
    return v;
  }

  // Picks a bucket by a random walk from a top-level one; returns it and
  // its model, or nulls when there is none yet.
  std::pair<Bucket*, Tree*> Pick(Tx& tx, Tree& model) {
    if (model.buckets.empty()) return {nullptr, nullptr};
    auto it = std::next(model.buckets.begin(),
                        static_cast<std::ptrdiff_t>(Uniform(model.buckets.size())));
    Bucket* b = tx.GetBucket(it->first);
    Tree* t = &it->second;
    EXPECT_NE(b, nullptr) << it->first;
    // Goes one level deeper with chance 0.55, so two levels at most about 30% of the time. b is
    // tested because EXPECT_NE does not stop the function.
    while (b && !t->buckets.empty() && Chance(0.55)) {
      auto c =
          std::next(t->buckets.begin(), static_cast<std::ptrdiff_t>(Uniform(t->buckets.size())));
      b = b->GetBucket(c->first);
      EXPECT_NE(b, nullptr) << c->first;
      t = &c->second;
    }
    return {b, t};
  }

  // Does one operation on both sides: op 0-3 makes a top-level bucket, 4-54 puts, 55-74 deletes,
  // 75-84 gets, 85-94 makes a nested bucket, 95-99 deletes one. An error returned here ends the
  // transaction.
  Error Step(Tx& tx, Tree& model) {
    size_t op = Uniform(100);
    if (op < 4 || model.buckets.empty()) {
      std::string name = "top" + std::to_string(Uniform(12));
      auto b = tx.CreateBucketIfNotExists(name);
      if (!b.ok()) return b.err;
      // operator[] adds an empty tree only when the name is new, so an existing bucket keeps its
      // contents in the model.
      model.buckets[name];
      return Error();
    }
    auto [b, t] = Pick(tx, model);
    if (!b) return Error("lost a bucket");
    if (op < 55) {
      std::string k = Key();
      if (t->buckets.count(k)) {
        EXPECT_EQ(b->Put(k, "x").message(), "incompatible value");
        return Error();
      }
      std::string v = Value();
      t->values[k] = v;
      bytes_put_ += v.size();
      return b->Put(k, v);
    }
    if (op < 75) {
      std::string k = Key();
      if (t->buckets.count(k)) return Error();
      t->values.erase(k);
      return b->Delete(k);
    }
    if (op < 85) {
      std::string k = Key();
      // Reads inside the open transaction, so its earlier uncommitted steps must show.
      EXPECT_EQ(b->Get(k),
                t->values.count(k) ? std::optional<std::string>(t->values[k]) : std::nullopt);
      return Error();
    }
    if (op < 95) {
      std::string k = "b" + std::to_string(Uniform(8));
      if (t->values.count(k)) {
        EXPECT_EQ(b->CreateBucket(k).err.message(), "incompatible value");
        return Error();
      }
      auto c = b->CreateBucketIfNotExists(k);
      if (!c.ok()) return c.err;
      t->buckets[k];
      return Error();
    }
    if (t->buckets.empty()) return Error();
    auto victim =
        std::next(t->buckets.begin(), static_cast<std::ptrdiff_t>(Uniform(t->buckets.size())));
    // Copied first, because erase destroys the key victim points to.
    std::string name = victim->first;
    t->buckets.erase(victim);
    return b->DeleteBucket(name);
  }

  void Verify(const Tree& model) {
    auto got = testing::Dump(*db_);
    ASSERT_TRUE(got.ok()) << got.err.message();
    ASSERT_EQ(testing::Diff(model, got.value), "");
    KV_ASSERT_OK(CheckDB(*db_));
  }

  platform::MemFileSystem fs_;
  Options options_;
  std::unique_ptr<DB> db_;
  std::mt19937 rng_;
  size_t bytes_put_ = 0;
};

TEST(KvModelTest, RandomOperationsMatchTheModel) {
  ModelRun run(20240305);
  run.Reopen();
  Tree model;
  int reused = 0;
  size_t max_size = 0;
  for (int t = 0; t < 560; t++) {
    // Steps change this copy; model takes it over only after a commit.
    Tree next = model;
    bool abandon = run.Chance(0.1);
    const std::string before = abandon ? run.fs_.Contents("m.db") : "";
    Error err = run.db_->Update([&](Tx& tx) {
      size_t steps = 1 + run.Uniform(40);
      for (size_t i = 0; i < steps; i++) {
        if (Error e = run.Step(tx, next); !e.ok()) return e;
      }
      return abandon ? Error("abandon") : Error();
    });
    if (abandon) {
      ASSERT_EQ(err.message(), "abandon");
      ASSERT_EQ(run.fs_.Contents("m.db"), before) << "a rollback wrote";
    } else {
      ASSERT_TRUE(err.ok()) << "transaction " << t << ": " << err.message();
      model = std::move(next);
      size_t size = run.fs_.Size("m.db");
      // Counts commits that left the file no larger than its peak, once the first 51 transactions
      // have passed.
      if (size <= max_size && t > 50) reused++;
      max_size = std::max(max_size, size);
    }
    if (t % 35 == 34) {
      run.Verify(model);
      // A failed ASSERT leaves only Verify, so the test must stop itself.
      if (::testing::Test::HasFatalFailure()) return;
      run.Reopen();
    }
  }
  // The last turn, t = 559, ended in a reopen, so this reads through a fresh handle.
  run.Verify(model);
  CheckStats stats;
  KV_ASSERT_OK(CheckDB(*run.db_, &stats));
  // These floors fail the test when a changed seed or mix no longer reaches branches, overflow
  // runs, inline buckets and page reuse.
  EXPECT_GT(stats.branch_pages, 0u);
  EXPECT_GT(stats.overflow_runs, 0u);
  EXPECT_GT(stats.inline_buckets, 0u);
  EXPECT_GT(stats.buckets, stats.inline_buckets);
  EXPECT_GT(reused, 100);  // most commits fit in pages freed before
  EXPECT_GT(run.bytes_put_, size_t{3} << 20);
  EXPECT_GT(max_size, size_t{2} << 20);
  std::printf(
      "model: %zu bytes put, file up to %zu bytes, %d commits in freed pages, %llu branch pages\n",
      run.bytes_put_, max_size, reused, static_cast<unsigned long long>(stats.branch_pages));
}

}  // namespace
}  // namespace kavo::store::kv
