// What the structural check finds beyond the state it walks: the meta
// pages themselves, and inline buckets the inline rule would not allow.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/kv/check.h"
#include "store/kv/db.h"
#include "store/kv/freelist.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The second test also finds page 1 at this offset in a file that DB::Open made, so it relies on
// that file having this page size.
constexpr uint32_t kP = 4096;

// A file of four pages whose root leaf holds one top-level bucket "b",
// inline, holding one key with a value of value_size bytes.
std::string FileWithInlineBucket(size_t value_size) {
  Node image;
  image.inodes.push_back(Inode{0, "k", std::string(value_size, 'v'), 0});
  // The zero fill leaves the root id in the bucket header 0, which is what marks the bucket as
  // inline; the image is then encoded right behind the header.
  std::string value(kBucketHeaderSize + image.size(), '\0');
  image.encode(value.data() + kBucketHeaderSize, 0, 0);
  Node root;
  root.inodes.push_back(Inode{kBucketElement, "b", value, 0});
  std::string file;
  Meta m;
  m.page_size = kP;
  m.root = 3;
  m.freelist = 2;
  // Pages 0 and 1 are meta, 2 the freelist and 3 the root leaf. Every page is accounted for, so
  // the size of the inline bucket alone decides the result.
  m.hwm = 4;
  // Ids 0 and 1 match the parity of their slots, and the file is read from page 1, the newer.
  for (uint64_t txid = 0; txid < 2; txid++) {
    m.txid = txid;
    file += EncodeMetaPage(m);
  }
  file += EncodeFreelist({}, 2, 1, kP);
  std::string leaf(kP, '\0');
  root.encode(leaf.data(), 3, 0);
  return file + leaf;
}

// An error of the open is returned as it is. The meta pages come first, so their faults are
// reported ahead of any in the walk.
platform::Error Check(const std::string& path) {
  auto db = DB::Open(path, 0600);
  if (!db.ok()) return db.err;
  return db.value->View([](Tx& tx) -> Error {
    if (Error err = CheckMetaPages(tx); !err.ok()) return err;
    return CheckConsistency(tx);
  });
}

TEST(CheckRulesTest, AnInlineBucketMustFitAQuarterPage) {
  TempDir dir;
  const std::string path = dir.File("f.db");
  // 16 + 16 + 1 + 991 = 1024: the largest inline bucket of a 4096-byte page.
  WriteFileBytes(path, FileWithInlineBucket(991));
  KV_EXPECT_OK(Check(path));
  // One byte more makes 1025, past 4096 / 4 = 1024.
  WriteFileBytes(path, FileWithInlineBucket(992));
  EXPECT_EQ(Check(path).message(),
            "database damaged: page 3: inline bucket larger than a quarter page");
}

TEST(CheckRulesTest, BothMetaPagesMustHoldTheirOwnValidRecord) {
  TempDir dir;
  const std::string path = dir.File("f.db");
  {
    // The inner scope destroys the handle before the file's bytes are read.
    auto db = DB::Open(path, 0600);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.CreateBucket("a").err; }));
  }
  const std::string good = ReadFileBytes(path);  // transaction 2 in page 0, 1 in page 1
  // The cases below depend on which slot is newer, so the transaction id at offset 48 of the
  // record is confirmed first.
  ASSERT_EQ(GetU64(good.data() + kMetaOffset + 48), 2u);
  KV_EXPECT_OK(Check(path));
  // The checksum case leaves the magic number and id 2 readable, so its message can name the
  // transaction whose changes are lost. The other cases damage the older record, and transaction 2
  // stays in use.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* error;
  } cases[] = {
      {"older record's magic", [](std::string& d) { d[kP + kMetaOffset] ^= 1; },
       "database damaged: meta page 1: invalid database; the file is read from meta page 0 "
       "(transaction 2)"},
      {"newest record's checksum", [](std::string& d) { d[kMetaOffset + 56] ^= 1; },
       "database damaged: meta page 0: checksum error (transaction 2, whose changes are not "
       "seen); the file is read from meta page 1 (transaction 1)"},
      {"older record in the wrong slot",
       [](std::string& d) {
         Meta m = DecodeMeta(d.data() + kP + kMetaOffset);
         m.txid = 0;
         const std::string page = EncodeMetaPage(m);  // page id 0, for slot 0
         d.replace(kP, kP, page);
         // Puts the page header's id back to 1. Otherwise the header test would fail first and the
         // parity test, 0 % 2 against slot 1, would not be reached.
         PutU64(d.data() + kP, 1);
       },
       "database damaged: meta page 1: transaction 0 in the wrong slot; the file is read from "
       "meta page 0 (transaction 2)"},
      {"older record's page header", [](std::string& d) { PutU64(d.data() + kP, 0); },
       "database damaged: meta page 1: header of page id 0, kind 4; the file is read from meta "
       "page 0 (transaction 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the good bytes, so damage does not add up.
    std::string d = good;
    c.damage(d);
    WriteFileBytes(path, d);
    EXPECT_EQ(Check(path).message(), c.error);
  }
}

}  // namespace
}  // namespace kavo::store::kv
