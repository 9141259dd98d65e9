// A lookup that cannot read the file never answers "absent": the
// transaction keeps the error, refuses to commit, and Update/View return
// it. Absent stays absent on healthy files.
#include <gtest/gtest.h>

#include <functional>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/page.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using platform::MemFileSystem;
using testing::BucketPage;
using testing::ValueOffset;

constexpr size_t P = 4096;

// entries/e1 holds plain values and an inline "tags" bucket, so e1 has a
// page of its own; "other" is a second top-level bucket, never damaged.
class KvLookupDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Open();
    ASSERT_TRUE(db);
    KV_ASSERT_OK(db->Update([](Tx& tx) {
      auto entries = tx.CreateBucket("entries");
      if (!entries.ok()) return entries.err;
      auto e1 = entries.value->CreateBucket("e1");
      if (!e1.ok()) return e1.err;
      for (const char* k : {"end", "start", "uuid"}) {
        if (Error err = e1.value->Put(k, std::string("value of ") + k); !err.ok()) return err;
      }
      auto tags = e1.value->CreateBucket("tags");
      if (!tags.ok()) return tags.err;
      if (Error err = tags.value->Put("0", "work"); !err.ok()) return err;
      if (Error err = tags.value->Put("1", "call"); !err.ok()) return err;
      auto other = tx.CreateBucket("other");
      if (!other.ok()) return other.err;
      return other.value->Put("k", "v");
    }));
    KV_ASSERT_OK(db->Close());
    good_ = fs_.Contents("d.db");
    e1_page_ = BucketPage(good_, {"entries", "e1"});
    ASSERT_NE(e1_page_, 0u);
    ASSERT_EQ(BucketPage(good_, {"entries", "e1", "tags"}), 0u);  // inline
  }

  std::unique_ptr<DB> Open() {
    Options o;
    o.fs = &fs_;
    auto db = DB::Open("d.db", 0600, o);
    EXPECT_TRUE(db.ok()) << db.err.message();
    return std::move(db.value);
  }

  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* want;  // a part of the error
  };
  // Damage inside e1: its page, or the inline tags bucket stored in it.
  std::vector<Damage> Cases() {
    const size_t tags = ValueOffset(good_, e1_page_, "tags") + kBucketHeaderSize;
    return {
        {"e1's page of freelist kind",
         [this](std::string& d) { PutU16(d.data() + e1_page_ * P + 8, kFreelistPage); },
         "kind 16 where a branch or leaf belongs"},
        {"key offset outside e1's page",
         [this](std::string& d) { PutU32(d.data() + e1_page_ * P + 16 + 4, 1u << 20); },
         "lies outside the page"},
        {"inline tags page of branch kind",
         [tags](std::string& d) { PutU16(d.data() + tags + 8, kBranchPage); },
         "inline page is not a leaf"},
        {"value size outside the inline tags page",
         [tags](std::string& d) { PutU32(d.data() + tags + 16 + 12, 1u << 12); },
         "lies outside the page"},
    };
  }

  MemFileSystem fs_;
  std::string good_;
  pgid_t e1_page_ = 0;
};

// Reads e1 as kavo reads an entry; returns whether everything was found.
bool ReadEntry(Tx& tx) {
  Bucket* entries = tx.GetBucket("entries");
  Bucket* e1 = entries ? entries->GetBucket("e1") : nullptr;
  if (!e1) return false;
  bool all = e1->Get("uuid").has_value();
  Bucket* tags = e1->GetBucket("tags");
  return all && tags && tags->Get("0").has_value();
}

TEST_F(KvLookupDamageTest, HealthyFileReadsEverythingAndAbsentStaysAbsent) {
  auto db = Open();
  ASSERT_TRUE(db);
  KV_EXPECT_OK(db->View([](Tx& tx) {
    EXPECT_TRUE(ReadEntry(tx));
    Bucket* e1 = tx.GetBucket("entries")->GetBucket("e1");
    EXPECT_EQ(e1->Get("nope"), std::nullopt);
    EXPECT_EQ(e1->Get("tags"), std::nullopt);   // names a bucket
    EXPECT_EQ(e1->GetBucket("uuid"), nullptr);  // holds a value
    EXPECT_EQ(tx.GetBucket("missing"), nullptr);
    EXPECT_TRUE(tx.read_error().ok()) << tx.read_error().message();
    return Error();
  }));
  EXPECT_EQ(db->View([](Tx&) { return Error("fn's own"); }).message(), "fn's own");
}

TEST_F(KvLookupDamageTest, LookupsThatMeetDamageFailTheTransaction) {
  for (const Damage& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string d = good_;
    c.apply(d);
    fs_.SetContents("d.db", d);
    auto db = Open();
    ASSERT_TRUE(db);
    std::string seen;
    Error viewed = db->View([&](Tx& tx) {
      EXPECT_EQ(tx.GetBucket("missing"), nullptr);  // not damaged: absent
      EXPECT_TRUE(tx.read_error().ok());
      EXPECT_FALSE(ReadEntry(tx));
      seen = tx.read_error().message();
      // Sticky: even lookups and walks of healthy buckets now fail.
      EXPECT_EQ(tx.GetBucket("other"), nullptr);
      EXPECT_EQ(tx.ForEach([](auto, auto) { return Error(); }).message(), seen);
      return Error();  // View answers with the damage all the same
    });
    EXPECT_EQ(seen.rfind("database damaged: ", 0), 0u) << seen;
    EXPECT_NE(seen.find(c.want), std::string::npos) << seen;
    EXPECT_EQ(viewed.message(), seen);
    // Also over fn's own error, which may follow from a lookup gone wrong.
    EXPECT_EQ(db->View([](Tx& tx) {
                  return ReadEntry(tx) ? Error() : Error("Couldn't find bucket e1");
                }).message(),
              seen);
    // A fresh transaction of a healthy part is not affected.
    KV_EXPECT_OK(db->View([](Tx& tx) {
      EXPECT_EQ(tx.GetBucket("other")->Get("k"), "v");
      return Error();
    }));
  }
}

TEST_F(KvLookupDamageTest, WritersThatMeetDamageWriteNothing) {
  for (const Damage& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string d = good_;
    c.apply(d);
    fs_.SetContents("d.db", d);
    auto db = Open();
    ASSERT_TRUE(db);
    // Changes made before the damaged lookup are not committed.
    Error updated = db->Update([](Tx& tx) {
      if (Error err = tx.GetBucket("other")->Put("k", "changed"); !err.ok()) return err;
      (void)ReadEntry(tx);
      return Error();
    });
    EXPECT_NE(updated.message().find(c.want), std::string::npos) << updated.message();
    // After it, every change fails with the same error.
    Error later;
    EXPECT_EQ(db->Update([&](Tx& tx) {
                  Bucket* other = tx.GetBucket("other");
                  (void)ReadEntry(tx);
                  later = other->Put("k", "changed");
                  EXPECT_EQ(tx.CreateBucket("new").err.message(), later.message());
                  return later;
                }).message(),
              updated.message());
    EXPECT_EQ(later.message(), updated.message());
    // A transaction not run by Update refuses to commit and ends.
    auto tx = db->Begin(true);
    ASSERT_TRUE(tx.ok());
    KV_EXPECT_OK(tx.value->GetBucket("other")->Put("k", "changed"));
    EXPECT_FALSE(ReadEntry(*tx.value));
    EXPECT_EQ(tx.value->Commit().message(), updated.message());
    EXPECT_TRUE(tx.value->closed());
    EXPECT_EQ(fs_.Contents("d.db"), d);
    // The handle goes on: a healthy change commits.
    KV_EXPECT_OK(db->Update([](Tx& t) { return t.GetBucket("other")->Put("k", "v2"); }));
    EXPECT_NE(fs_.Contents("d.db"), d);
  }
}

}  // namespace
}  // namespace kavo::store::kv
