// An entry whose stored parts cannot be read does not load as a different
// entry (without its tags, say), and an update cannot save over it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/kv/page.h"
#include "store/kv/testing/kv_testing.h"
#include "timeentries/model.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using store::kv::testing::BucketPage;
using store::kv::testing::ValueOffset;
using testing::At;
using testing::Entry;
using testing::KavoDBTest;
namespace kv = store::kv;

TEST_F(KavoDBTest, AnEntryThatCannotBeReadWhollyIsNotLoadedOrSavedOver) {
  save(Entry("u", At(9, 0), At(10, 0), {"work", "call"}));
  save(Entry("other", At(11, 0), At(12, 0), {"x"}));
  kdb.reset();
  const std::string file = dir.File("kavo.db");
  const std::string good = mainBytes();
  const size_t p = kv::GetU32(good.data() + 24);  // the page size the file records
  const uint64_t entry = BucketPage(good, {"recent", "2024-03-05T09:00:00+01:00"});
  ASSERT_NE(entry, 0u);
  const size_t tags = ValueOffset(good, entry, "tags") + kv::kBucketHeaderSize;  // inline
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* error;
  } cases[] = {
      {"tags page image of branch kind",
       [&](std::string& d) { kv::PutU16(d.data() + tags + 8, kv::kBranchPage); },
       "Unable to read entry tags"},
      {"entry page of freelist kind",
       [&](std::string& d) { kv::PutU16(d.data() + entry * p + 8, kv::kFreelistPage); },
       "Unable to read entry uuid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = good;
    c.damage(d);
    kv::testing::WriteFileBytes(file, d);
    reopen();  // its start-up may commit, but reads nothing of the entry
    const std::string before = mainBytes();
    EXPECT_EQ(stored(TypeRecent, At(9, 0)), std::string("error: ") + c.error);
    EXPECT_EQ(testing::UUIDs(kdb->LoadTimeEntryCollection(TypeRecent)),
              std::vector<std::string>{"other"});
    // As `mod` would save it, with a tag added to the tags it read.
    EXPECT_FALSE(kdb->UpdateTimeEntry(Entry("u", At(9, 0), At(10, 0), {"new"})).ok());
    EXPECT_TRUE(mainBytes() == before) << "the file changed";
  }
  kv::testing::WriteFileBytes(file, good);  // the fixture checks the files it leaves
}

}  // namespace
}  // namespace kavo::timeentries
