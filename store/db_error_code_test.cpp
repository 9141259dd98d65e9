// Each failure of the store carries the code of its kind, so that callers
// can tell a missing bucket from a damaged one without reading its words.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/fault_file_system.h"
#include "store/db.h"
#include "store/kv/page.h"
#include "store/kv/tx.h"
#include "store/testing/structure_check.h"

namespace kavo::store {
namespace {

using platform::ErrorCode;
using testing::TempDir;

const BucketPath kEntry{"recent", "2024-03-05T09:00:00+01:00"};
const BucketPath kTags{"recent", "2024-03-05T09:00:00+01:00", "tags"};

TEST(DBErrorCodeTest, OpenFailuresCarryTheirKind) {
  TempDir dir;
  EXPECT_EQ(DB::Open(dir.File("missing/kavo.db"), 0600, nullptr).err.code(), ErrorCode::kNotFound);
  // The two contents are damaged in different ways: 100 bytes cannot hold two pages, while 1 << 17
  // (131072) bytes are long enough but hold no meta record.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than two pages", std::string(100, 'x')},
      {"no meta record", std::string(1 << 17, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("bad.db");
    kv::testing::WriteFileBytes(path, c.bytes);
    auto db = DB::Open(path, 0600, nullptr);
    EXPECT_EQ(db.err.code(), ErrorCode::kDamaged) << db.err.message();
  }
}

TEST(DBErrorCodeTest, ReadsAndWritesTellMissingDamagedAndRefused) {
  TempDir dir;
  const std::string path = dir.File("kavo.db");
  {
    // This hold ends with the block, so the lock is free when the patched file is opened below.
    // Were it still alive, that Open, which is given no held DB, would wait for ever.
    auto db = DB::Open(path, 0600, nullptr);
    ASSERT_TRUE(db.ok()) << db.err.message();
    ASSERT_TRUE(db.value->SetValue(kEntry, "uuid", "u").ok());
    // Enough for the entry to get a page of its own.
    ASSERT_TRUE(db.value->SetValue(kTags, "0", "work").ok());
    ASSERT_TRUE(db.value->SetValue(kTags, "1", "call").ok());

    EXPECT_TRUE(db.value->GetKeyList({"recent", "missing"}).err.IsNotFound());
    EXPECT_TRUE(db.value->GetValue({"archive"}, "uuid").err.IsNotFound());
    EXPECT_TRUE(IsMissingBucket(db.value->GetBucketList({"archive"}).err));
    EXPECT_TRUE(db.value->SetValue(kEntry, "", "v").IsInvalidArgument());
    EXPECT_TRUE(db.value->MkBucketPath({}).IsInvalidArgument());
  }
  // The entry's page made a freelist page: read, it is damage, not absence.
  std::string bytes = testing::ReadFileBytes(path);
  const size_t p = kv::GetU32(bytes.data() + 24);
  // The page number times the page size gives the byte where the page starts, and the kind is
  // patched 8 bytes in: page 5 with pages of 4096 bytes gives 5 * 4096 + 8 = 20488. Page 0 has to
  // be ruled out first, since the patch would then land at byte 8 of the file.
  const uint64_t entry = kv::testing::BucketPage(bytes, kEntry);
  ASSERT_NE(entry, 0u);
  kv::PutU16(bytes.data() + entry * p + 8, kv::kFreelistPage);
  kv::testing::WriteFileBytes(path, bytes);
  auto db = DB::Open(path, 0600, nullptr);
  ASSERT_TRUE(db.ok()) << db.err.message();
  auto uuid = db.value->GetValue(kEntry, "uuid");
  EXPECT_TRUE(uuid.err.IsDamaged()) << uuid.err.message();
  EXPECT_FALSE(IsMissingBucket(uuid.err));
  EXPECT_TRUE(db.value->SetValue(kEntry, "uuid", "x").IsDamaged());
}

TEST(DBErrorCodeTest, FileSystemFailuresAreIOAndASecondWriterIsBusy) {
  TempDir dir;
  platform::testing::FaultFileSystem fs(platform::PosixFileSystem());
  kv::Options opts;
  opts.fs = &fs;
  auto db = kv::DB::Open(dir.File("kavo.db"), 0600, opts);
  ASSERT_TRUE(db.ok()) << db.err.message();
  // Set only after Open has succeeded, so that the fault meets the commit of the Update and not
  // the making of the file.
  fs.fail_sync = "disk gone";
  Error failed = db.value->Update([](kv::Tx& tx) { return tx.CreateBucket("recent").err; });
  EXPECT_TRUE(failed.IsIO()) << failed.message();
  EXPECT_EQ(failed.message(), "disk gone");

  // This can succeed only when the failed Update has given up its write transaction. Keeping the
  // result in first holds the new transaction open, which is what makes the next Begin(true) busy.
  auto first = db.value->Begin(true);
  ASSERT_TRUE(first.ok()) << first.err.message();
  EXPECT_TRUE(db.value->Begin(true).err.IsBusy());
}

}  // namespace
}  // namespace kavo::store
