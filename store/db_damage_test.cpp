// A bucket or value the store cannot read is not missing: reads give the
// store's damage error, not the empty text or "Couldn't find bucket ...",
// and writes change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/db.h"
#include "store/kv/page.h"
#include "store/testing/structure_check.h"

namespace kavo::store {
namespace {

using kv::testing::BucketPage;
using kv::testing::ValueOffset;
using testing::TempDir;

const BucketPath kEntry{"recent", "2024-03-05T09:00:00+01:00"};
const BucketPath kTags{"recent", "2024-03-05T09:00:00+01:00", "tags"};

TEST(DBDamageTest, UnreadableBucketsAndValuesAreErrorsNotAbsent) {
  TempDir dir;
  const std::string path = dir.File("kavo.db");
  {
    auto db = DB::Open(path, 0600, nullptr);
    ASSERT_TRUE(db.ok()) << db.err.message();
    ASSERT_TRUE(db.value->SetValue(kEntry, "uuid", "u").ok());
    ASSERT_TRUE(db.value->SetValue(kTags, "0", "work").ok());
    ASSERT_TRUE(db.value->SetValue(kTags, "1", "call").ok());
  }
  const std::string good = testing::ReadFileBytes(path);
  const size_t p = kv::GetU32(good.data() + 24);  // the page size the file records
  const uint64_t entry = BucketPage(good, kEntry);
  ASSERT_NE(entry, 0u);
  const size_t tags = ValueOffset(good, entry, "tags") + kv::kBucketHeaderSize;  // inline
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool entryReadable;  // its own values still read (the damage is below them)
  } cases[] = {
      {"entry page of freelist kind",
       [&](std::string& d) { kv::PutU16(d.data() + entry * p + 8, kv::kFreelistPage); }, false},
      {"key offset outside the entry page",
       [&](std::string& d) { kv::PutU32(d.data() + entry * p + 16 + 4, 1u << 20); }, false},
      {"inline tags page of branch kind",
       [&](std::string& d) { kv::PutU16(d.data() + tags + 8, kv::kBranchPage); }, true},
      {"value size outside the inline tags page",
       [&](std::string& d) { kv::PutU32(d.data() + tags + 16 + 12, 1u << 12); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = good;
    c.damage(d);
    kv::testing::WriteFileBytes(path, d);
    auto db = DB::Open(path, 0600, nullptr);
    ASSERT_TRUE(db.ok()) << db.err.message();
    auto isDamage = [](const Error& err) {
      return err.message().rfind("database damaged: ", 0) == 0;
    };

    auto uuid = db.value->GetValue(kEntry, "uuid");
    EXPECT_EQ(uuid.ok(), c.entryReadable) << uuid.err.message();
    EXPECT_EQ(uuid.value, c.entryReadable ? "u" : "");
    EXPECT_EQ(isDamage(uuid.err), !c.entryReadable) << uuid.err.message();
    auto tag = db.value->GetValue(kTags, "0");
    EXPECT_TRUE(isDamage(tag.err)) << tag.err.message();
    EXPECT_EQ(tag.value, "");
    auto keys = db.value->GetKeyList(kTags);
    EXPECT_TRUE(isDamage(keys.err)) << keys.err.message();
    EXPECT_FALSE(IsMissingBucket(keys.err));
    EXPECT_TRUE(keys.value.empty());
    EXPECT_TRUE(isDamage(db.value->GetBucketList(kTags).err));
    // Writes through the damage, and deleting what cannot be read.
    EXPECT_TRUE(isDamage(db.value->SetValue(kTags, "0", "x")));
    EXPECT_TRUE(isDamage(db.value->DeleteBucket(kEntry, "tags")));
    EXPECT_EQ(testing::ReadFileBytes(path), d);
    // Paths that do not pass the damage still work.
    EXPECT_EQ(db.value->GetBucketList({"recent"}).value, std::vector<std::string>{kEntry[1]});
    auto missing = db.value->GetKeyList({"recent", "missing"});
    EXPECT_EQ(missing.err.message(), "Couldn't find bucket recent / missing");
    EXPECT_TRUE(IsMissingBucket(missing.err));
  }
}

}  // namespace
}  // namespace kavo::store
