/*
 * Runs the bucket-path operations of DB on real files in a temporary directory and checks values,
 * error texts, transaction counts and locking. Tests built on the fixture start with a new, empty
 * store and end by closing it, after which the file's structure is checked, so even a test about
 * reading also covers the soundness of what it wrote. Where the number of commits matters, the
 * store is opened over a file system that counts them, and the counts are cleared just before the
 * measured call. The lock shapes much of the code: a hold has to be dropped before the same file
 * is opened or checked again, unless it is passed to Open as the held one.
 */
#include "store/db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/pin_zone.h"
#include "platform/timestamp.h"
#include "store/testing/counting_file_system.h"
#include "store/testing/structure_check.h"

namespace kavo::store {
namespace {

using Names = std::vector<std::string>;
using testing::CountingFileSystem;
using testing::FileCounts;
using testing::TempDir;

class DBTest : public ::testing::Test {
 protected:
  // The handle is moved into the fixture only after a successful Open. A failed ASSERT here keeps
  // the test body from running, so the bodies may use db without testing it for null.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    path = dir.File("kavo.db");
    auto opened = DB::Open(path, 0600, nullptr);
    ASSERT_TRUE(opened.ok()) << opened.err.message();
    db = std::move(opened.value);
  }
  void TearDown() override {
    db.reset();  // releases the lock the check needs
    testing::ExpectSoundStoreFile(path);
  }

  // Goes through DB::SetValue, so missing buckets of p are made on the way. A failed ASSERT leaves
  // only this helper, not the test that called it; the key is printed to tell which call it was.
  void set(const BucketPath& p, const std::string& key, const std::string& value) {
    ASSERT_TRUE(db->SetValue(p, key, value).ok()) << key;
  }

  TempDir dir;
  std::string path;
  std::shared_ptr<DB> db;
};

TEST_F(DBTest, OpenHoldsAValidFileAndKnowsWhichFileItIs) {
  EXPECT_EQ(db->Filename(), path);
  // The file exists with the store's initial four pages.
  EXPECT_GE(testing::ReadFileBytes(path).size(), 4u * 4096u);
  // The expected identity comes from the system's own view of the path, so it shows that Identity
  // names the file on disk by device and inode and not by its text.
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(db->Identity(), (platform::FileIdentity{static_cast<uint64_t>(st.st_dev),
                                                    static_cast<uint64_t>(st.st_ino)}));
}

// A second name for a held file (a symbolic link, a hard link, a detour
// through "..") gives back the hold itself: locking the file again would
// wait for ever. Another file gets a hold of its own.
TEST_F(DBTest, OpeningAHeldFileByAnotherNameGivesTheHeldOne) {
  // The directory must exist although nothing is put in it: the system resolves "sub/../kavo.db"
  // one part at a time and would fail at a missing "sub".
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(path.c_str(), dir.File("sym.db").c_str()), 0);
  ASSERT_EQ(::link(path.c_str(), dir.File("hard.db").c_str()), 0);
  for (const std::string& name :
       {path, dir.File("sym.db"), dir.File("hard.db"), dir.File("sub/../kavo.db")}) {
    // Passing db as the held one is what keeps this from waiting on the test's own lock. The
    // comparison below is of pointers, so an equal but separate hold would not pass.
    auto again = DB::Open(name, 0600, nullptr, db);
    ASSERT_TRUE(again.ok()) << name << ": " << again.err.message();
    EXPECT_EQ(again.value, db) << name;
  }
  auto other = DB::Open(dir.File("other.db"), 0600, nullptr, db);
  ASSERT_TRUE(other.ok()) << other.err.message();
  EXPECT_NE(other.value, db);
  EXPECT_NE(other.value->Identity(), db->Identity());
  // Closes the second file, since the structure check needs its lock; the fixture's TearDown
  // checks only path.
  other.value.reset();
  testing::ExpectSoundStoreFile(dir.File("other.db"));
}

// What one Update does lands whole, in one commit, or not at all.
TEST_F(DBTest, UpdateIsOneTransaction) {
  CountingFileSystem fs;
  kv::Options options;
  options.fs = &fs;
  // The fixture's hold has to go first: the Open below names the same file without passing a held
  // DB, so it would wait for ever on the lock.
  db.reset();
  auto opened = DB::Open(path, 0600, &options);
  ASSERT_TRUE(opened.ok());
  db = std::move(opened.value);
  // Clears what opening the file counted, so that the figures below belong to the Update alone.
  fs.reset();
  ASSERT_TRUE(db->Update([](PathTx& tx) -> Error {
                  if (Error err = tx.SetValue({"e", "1"}, "uuid", "u")) return err;
                  if (Error err = tx.SetValue({"e", "1", "tags"}, "0", "a")) return err;
                  return tx.SetValue({"e", "1", "tags"}, "1", "b");
                }).ok());
  // Three SetValue calls on the PathTx share one commit, which costs two syncs. The same three
  // calls on DB would take two transactions each, six commits in all.
  EXPECT_EQ(fs.counts().commits, 1u);
  EXPECT_EQ(fs.counts().syncs, 2u);
  EXPECT_EQ(db->GetKeyList({"e", "1", "tags"}).value, (Names{"0", "1"}));

  const std::string before = testing::ReadFileBytes(path);
  // The first two steps succeed inside the transaction and the third is refused for its empty key.
  // Returning that error rolls back the delete and the put as well, so key "1" reads "b" again and
  // the file keeps its bytes.
  Error err = db->Update([](PathTx& tx) -> Error {
    if (Error e = tx.DeleteBucket({"e", "1"}, "tags")) return e;
    if (Error e = tx.SetValue({"e", "1", "tags"}, "0", "x")) return e;
    return tx.SetValue({"e", "1", "tags"}, "", "y");
  });
  EXPECT_EQ(err.message(), "key required");
  EXPECT_EQ(testing::ReadFileBytes(path), before);
  EXPECT_EQ(db->GetValue({"e", "1", "tags"}, "1").value, "b");
  EXPECT_EQ(db->View([](PathTx& tx) { return tx.SetValue({"e"}, "k", "v"); }).message(),
            "tx not writable");
}

// One read of several values and a sub-bucket gives what GetValue and
// GetKeyList give one call at a time.
TEST_F(DBTest, GetValuesAndSubBucketReadsWhatTheSingleCallsRead) {
  set({"c", "e"}, "uuid", "u-1");
  set({"c", "e"}, "start", "");
  set({"c", "e", "end"}, "x", "a bucket, not a value");
  for (const char* key : {"0", "1", "10", "2"})
    set({"c", "e", "tags"}, key, std::string("t") + key);
  set({"c", "e", "tags", "nested"}, "k", "skipped");

  // The four keys cover the kinds of answer: a value, a stored empty value, a sub-bucket's name
  // and an absent key. The last three all read as the empty text, so a caller cannot tell them
  // apart from the values.
  auto read = db->GetValuesAndSubBucket({"c", "e"}, {"uuid", "start", "end", "absent"}, "tags");
  ASSERT_TRUE(read.ok()) << read.err.message();
  EXPECT_EQ(read.value.values, (Names{"u-1", "", "", ""}));
  Names keys;
  Names values;
  // Splits the pairs so that the names can be compared with GetKeyList as they stand. The
  // sub-bucket "nested" must be in neither list, and "10" comes before "2" because the order is by
  // bytes.
  for (const auto& [key, value] : read.value.sub) {
    keys.push_back(key);
    values.push_back(value);
  }
  EXPECT_EQ(keys, db->GetKeyList({"c", "e", "tags"}).value);
  EXPECT_EQ(values, (Names{"t0", "t1", "t10", "t2"}));

  // A missing sub-bucket is an empty result, while a missing bucket in the path, as in the last
  // check, is an error with the same text as GetValue gives.
  auto noSub = db->GetValuesAndSubBucket({"c", "e"}, {"uuid"}, "none");
  ASSERT_TRUE(noSub.ok());
  EXPECT_TRUE(noSub.value.sub.empty());
  EXPECT_EQ(db->GetValuesAndSubBucket({"c", "missing"}, {"uuid"}, "tags").err.message(),
            db->GetValue({"c", "missing"}, "uuid").err.message());
}

TEST_F(DBTest, OpenFailsWithTheStoresErrorAndNoHandle) {
  auto missingDir = DB::Open(dir.File("no/such/dir/kavo.db"), 0600, nullptr);
  EXPECT_FALSE(missingDir.ok());
  EXPECT_EQ(missingDir.value, nullptr);
  EXPECT_FALSE(missingDir.err.message().empty());

  // The stream is a temporary, destroyed at the end of this statement, so the text is written out
  // and the file closed before Open reads it.
  std::ofstream(dir.File("text.db")) << "this is not a database file at all, just some text";
  auto notAStore = DB::Open(dir.File("text.db"), 0600, nullptr);
  EXPECT_FALSE(notAStore.ok());
  EXPECT_EQ(notAStore.value, nullptr);
}

TEST_F(DBTest, SetValueMakesEveryBucketOfThePathAndGetValueReadsIt) {
  static const char kOdd[] = "value with\0 a zero byte and ünïcode";
  // The length is given because a string made from the bare pointer would stop at the zero byte.
  // sizeof also counts the closing zero of the literal, hence the - 1.
  const std::string odd(kOdd, sizeof kOdd - 1);
  set({"a", "b", "c"}, "k", odd);
  auto v = db->GetValue({"a", "b", "c"}, "k");
  ASSERT_TRUE(v.ok()) << v.err.message();
  EXPECT_EQ(v.value, odd);

  set({"a", "b", "c"}, "k", "replaced");
  EXPECT_EQ(db->GetValue({"a", "b", "c"}, "k").value, "replaced");
  auto middle = db->GetBucketList({"a", "b"});
  ASSERT_TRUE(middle.ok());
  EXPECT_EQ(middle.value, Names{"c"});
}

TEST_F(DBTest, AbsentKeysAndBucketNamesReadAsEmptyText) {
  set({"a", "b"}, "x", "1");
  // "never-set" was not written at all, and "b" is there but as a bucket made by the set above;
  // neither is an error.
  for (const char* key : {"never-set", "b"}) {
    auto v = db->GetValue({"a"}, key);
    EXPECT_TRUE(v.ok()) << key;
    EXPECT_EQ(v.value, "") << key;
  }
}

// The walking rule: the first name alone when it is missing, else the
// names up to the missing one, joined by "/" when reading or deleting and
// by " / " when listing.
TEST_F(DBTest, MissingBucketsAreNamedByTheWalkedPath) {
  ASSERT_TRUE(db->MkBucketPath({"a", "b"}).ok());
  struct Case {
    BucketPath path;
    std::string getValue, deleteBucket, list;
  };
  // Only "a" and "a/b" exist. The walk stops at the first missing name, so later ones do not show:
  // for a, b, c, d the message ends at "c", and for z, y it is "z" alone.
  const Case cases[] = {
      {{"z"}, "Couldn't find bucket z", "Couldn't find bucket z", "Couldn't find bucket z"},
      {{"z", "y"}, "Couldn't find bucket z", "Couldn't find bucket z", "Couldn't find bucket z"},
      {{"a", "x"},
       "Couldn't find bucket a/x",
       "Couldn't find bucket a/x",
       "Couldn't find bucket a / x"},
      {{"a", "b", "c"},
       "Couldn't find bucket a/b/c",
       "Couldn't find bucket a/b/c",
       "Couldn't find bucket a / b / c"},
      {{"a", "b", "c", "d"},
       "Couldn't find bucket a/b/c",
       "Couldn't find bucket a/b/c",
       "Couldn't find bucket a / b / c"},
  };
  for (const Case& c : cases) {
    auto v = db->GetValue(c.path, "k");
    EXPECT_EQ(v.err.message(), c.getValue);
    EXPECT_EQ(v.value, "");
    auto t = db->GetTimestamp(c.path, "k");
    EXPECT_EQ(t.err.message(), c.getValue);
    // DeleteBucket forgives a missing "k" but not a missing bucket on the way to it, so here it
    // fails as the reads do.
    EXPECT_EQ(db->DeleteBucket(c.path, "k").message(), c.deleteBucket);
    auto keys = db->GetKeyList(c.path);
    EXPECT_EQ(keys.err.message(), c.list);
    EXPECT_TRUE(keys.value.empty());
    EXPECT_EQ(db->GetBucketList(c.path).err.message(), c.list);
  }
}

TEST_F(DBTest, ListingsSeparateSubBucketsFromPlainKeysInByteOrder) {
  // The later date is made first, so the ascending order expected below cannot come from the order
  // of creation.
  ASSERT_TRUE(db->MkBucketPath({"recent", "2024-03-05T09:00:00+01:00"}).ok());
  ASSERT_TRUE(db->MkBucketPath({"recent", "2024-03-04T08:00:00+01:00"}).ok());
  set({"recent"}, "x", "1");
  set({"recent"}, "empty", "");

  auto buckets = db->GetBucketList({"recent"});
  ASSERT_TRUE(buckets.ok()) << buckets.err.message();
  EXPECT_EQ(buckets.value, (Names{"2024-03-04T08:00:00+01:00", "2024-03-05T09:00:00+01:00"}));
  auto keys = db->GetKeyList({"recent"});
  ASSERT_TRUE(keys.ok());
  EXPECT_EQ(keys.value, (Names{"empty", "x"}));  // a key with an empty value is a plain key

  // An existing bucket without keys lists as empty with no error, unlike a missing one.
  ASSERT_TRUE(db->MkBucketPath({"nothing"}).ok());
  auto none = db->GetKeyList({"nothing"});
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.value.empty());
}

TEST_F(DBTest, KeyListIsInByteOrderNotNumericOrder) {
  for (int i = 0; i < 12; ++i) set({"tags"}, std::to_string(i), "t");
  auto keys = db->GetKeyList({"tags"});
  ASSERT_TRUE(keys.ok());
  // Names are compared byte by byte, so "10" and "11" follow "1" and come before "2". Code that
  // numbers its keys cannot take this order for the numeric one once there are more than ten.
  EXPECT_EQ(keys.value, (Names{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(DBTest, DeleteBucketRemovesEverythingBelowAndIgnoresMissingNames) {
  set({"a", "b", "c"}, "k", "v");
  set({"a", "keep"}, "k", "v");
  set({"a"}, "plain", "v");
  ASSERT_TRUE(db->DeleteBucket({"a"}, "b").ok());
  EXPECT_EQ(db->GetBucketList({"a"}).value, Names{"keep"});
  // The path goes on to "c", but the walk already ends at the deleted "b", so the error names a/b.
  EXPECT_EQ(db->GetValue({"a", "b", "c"}, "k").err.message(), "Couldn't find bucket a/b");

  EXPECT_TRUE(db->DeleteBucket({"a"}, "b").ok());      // gone already
  EXPECT_TRUE(db->DeleteBucket({"a"}, "plain").ok());  // a plain key, not a bucket
  EXPECT_EQ(db->GetValue({"a"}, "plain").value, "v");
  EXPECT_EQ(db->GetValue({"a", "keep"}, "k").value, "v");
}

TEST_F(DBTest, MkBucketPathKeepsWhatExists) {
  set({"a", "b"}, "k", "v");
  // Making a path that is already there is no error, and the next call adds only "c" below it.
  ASSERT_TRUE(db->MkBucketPath({"a", "b"}).ok());
  ASSERT_TRUE(db->MkBucketPath({"a", "b", "c"}).ok());
  EXPECT_EQ(db->GetValue({"a", "b"}, "k").value, "v");
  EXPECT_EQ(db->GetBucketList({"a", "b"}).value, Names{"c"});
}

TEST_F(DBTest, StoreErrorsComeThroughUnchanged) {
  set({"a"}, "plain", "v");
  EXPECT_EQ(db->MkBucketPath({"a", "plain"}).message(), "incompatible value");
  // Fails in the first of SetValue's two transactions, since "plain" is a key and cannot become a
  // bucket. The next check gets past that one, as "a" exists, and fails in the put.
  EXPECT_EQ(db->SetValue({"a", "plain"}, "k", "v").message(), "incompatible value");
  EXPECT_EQ(db->SetValue({"a"}, "", "v").message(), "key required");
  EXPECT_EQ(db->MkBucketPath({""}).message(), "bucket name required");
  EXPECT_EQ(db->MkBucketPath({}).message(), "bucket name required");
  // With no name to walk, the message is the bare prefix with nothing after it, while MkBucketPath
  // refuses the same empty path in the store's own words.
  EXPECT_EQ(db->GetValue({}, "k").err.message(), "Couldn't find bucket ");
}

TEST_F(DBTest, SetValueKeepsTheBucketsOfItsFirstTransactionWhenTheSecondFails) {
  // The first transaction has committed a and a/b by the time the second refuses the empty key, so
  // the buckets stay. Within one Update they would have been rolled back.
  EXPECT_EQ(db->SetValue({"a", "b"}, "", "v").message(), "key required");
  EXPECT_EQ(db->GetBucketList({"a"}).value, Names{"b"});
}

TEST_F(DBTest, TimestampsRoundTripToTheSecond) {
  // The expected text holds a zone offset, so the local zone is fixed before the time is made.
  // 1709625423 is 07:57:03 UTC, and Berlin's winter offset of one hour gives 08:57:03+01:00.
  platform::testing::PinZone("Europe/Berlin");
  auto t = platform::Time::FromUnix(1709625423, 987654321, platform::Zone::Local());
  ASSERT_TRUE(db->SetTimestamp({"e"}, "start", t).ok());
  EXPECT_EQ(db->GetValue({"e"}, "start").value, "2024-03-05T08:57:03+01:00");
  auto back = db->GetTimestamp({"e"}, "start");
  ASSERT_TRUE(back.ok()) << back.err.message();
  EXPECT_EQ(back.value.unixSeconds(), 1709625423);
  // The 987654321 nanoseconds are dropped, not rounded, as the stored text has whole seconds only.
  EXPECT_EQ(back.value.nanosecond(), 0);
  EXPECT_TRUE(back.value.zone().isLocal());

  ASSERT_TRUE(db->SetTimestamp({"e"}, "end", platform::Time::Zero()).ok());
  EXPECT_EQ(db->GetValue({"e"}, "end").value, "0001-01-01T00:00:00Z");
  EXPECT_TRUE(db->GetTimestamp({"e"}, "end").value.isZero());

  set({"e"}, "fixed", "2024-03-05T09:07:03-05:00");
  // An offset that is not Berlin's comes back as a fixed zone, five hours or 18000 seconds west of
  // UTC, while the +01:00 text above came back as local.
  auto fixed = db->GetTimestamp({"e"}, "fixed");
  ASSERT_TRUE(fixed.ok());
  EXPECT_TRUE(fixed.value.zone().isFixed());
  EXPECT_EQ(fixed.value.offset(), -5 * 3600);
}

TEST_F(DBTest, TimestampErrors) {
  platform::testing::PinZone("Europe/Berlin");
  set({"e"}, "bad", "yesterday");
  auto absent = db->GetTimestamp({"e"}, "absent");  // the empty text does not parse
  EXPECT_FALSE(absent.ok());
  auto bad = db->GetTimestamp({"e"}, "bad");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.err.message().find("yesterday"), std::string::npos) << bad.err.message();

  auto missing = db->GetTimestamp({"nope"}, "start");
  EXPECT_EQ(missing.err.message(), "Couldn't find bucket nope");
  // When the bucket is missing nothing is parsed, and the value is the instant 0 in the local
  // zone. Callers have to look at the error, since this is a valid time.
  EXPECT_EQ(missing.value.unixSeconds(), 0);
  EXPECT_TRUE(missing.value.zone().isLocal());
}

// The lock is held exactly as long as the handle lives.
TEST_F(DBTest, TheFileIsLockedWhileTheHandleLives) {
  // Probes through a file handle of its own and with TryLock, because a lock that waits would
  // never return while this same process holds the file.
  auto lockable = [&] {
    auto f = platform::PosixFileSystem()->Open(path, 0600);
    if (!f.ok()) return false;
    auto taken = f.value->TryLock(true);
    return taken.ok() && taken.value;
  };
  set({"a"}, "k", "v");
  EXPECT_FALSE(lockable());
  // Drops the only reference, so the destructor runs here and releases the lock.
  db.reset();
  EXPECT_TRUE(lockable());
}

// Transactions per call, counted at the file seam; the file is opened
// once, by Open.
TEST(DBCountsTest, TransactionsPerCall) {
  TempDir dir;
  // Declared before the handle that uses it, so that it outlives the store.
  CountingFileSystem fs;
  kv::Options options;
  options.fs = &fs;
  auto opened = DB::Open(dir.File("kavo.db"), 0600, &options);
  ASSERT_TRUE(opened.ok()) << opened.err.message();
  EXPECT_EQ(fs.counts().opens, 1u);
  DB& db = *opened.value;
  // Gives the cases below their buckets a and a/b and the key "k".
  ASSERT_TRUE(db.SetValue({"a", "b"}, "k", "v").ok());

  struct Case {
    const char* call;
    std::function<bool()> run;
    uint64_t commits;
  };
  // The order matters: GetTimestamp parses what SetTimestamp stored under "t", and DeleteBucket
  // needs the "c" made by the first case, because deleting a missing bucket changes nothing.
  const std::vector<Case> cases = {
      {"MkBucketPath",
       [&] {
         return db.MkBucketPath({"a", "c"}).ok();
       },
       1},
      {"SetValue",
       [&] {
         return db.SetValue({"a", "b"}, "k", "w").ok();
       },
       2},
      {"SetTimestamp",
       [&] {
         return db.SetTimestamp({"a", "b"}, "t", platform::Time::Zero()).ok();
       },
       2},
      {"GetValue",
       [&] {
         return db.GetValue({"a", "b"}, "k").ok();
       },
       0},
      {"GetTimestamp",
       [&] {
         return db.GetTimestamp({"a", "b"}, "t").ok();
       },
       0},
      {"GetBucketList", [&] { return db.GetBucketList({"a"}).ok(); }, 0},
      {"GetKeyList",
       [&] {
         return db.GetKeyList({"a", "b"}).ok();
       },
       0},
      {"DeleteBucket", [&] { return db.DeleteBucket({"a"}, "c").ok(); }, 1},
      {"failed GetValue", [&] { return !db.GetValue({"zz"}, "k").ok(); }, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the counts are those of one call. At two syncs a commit, SetValue
    // gives 2 commits and 4 syncs, and a read gives none of either.
    fs.reset();
    EXPECT_TRUE(c.run()) << c.call;
    const FileCounts& n = fs.counts();
    EXPECT_EQ(n.opens, 0u) << c.call;
    EXPECT_EQ(n.commits, c.commits) << c.call;
    EXPECT_EQ(n.syncs, 2 * c.commits) << c.call;
  }
  // Closes the file for the check that follows. The reference db is dangling from here on and must
  // not be used.
  opened.value.reset();
  testing::ExpectSoundStoreFile(dir.File("kavo.db"));
}

// Listings only read: the file stays byte for byte as it was.
TEST_F(DBTest, ListingsLeaveTheFileUnchanged) {
  set({"recent", "2024-03-05T09:00:00+01:00", "tags"}, "0", "work");
  set({"recent", "2024-03-05T09:00:00+01:00"}, "uuid", "u");
  // Taken after both writes, so any difference at the end comes from the loop, which includes a
  // listing that fails.
  const std::string before = testing::ReadFileBytes(path);
  ASSERT_FALSE(before.empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(db->GetBucketList({"recent"}).ok());
    EXPECT_TRUE(db->GetKeyList({"recent", "2024-03-05T09:00:00+01:00", "tags"}).ok());
    EXPECT_FALSE(db->GetKeyList({"recent", "missing"}).ok());
    EXPECT_TRUE(db->GetValue({"recent", "2024-03-05T09:00:00+01:00"}, "uuid").ok());
  }
  EXPECT_EQ(testing::ReadFileBytes(path), before);
}

}  // namespace
}  // namespace kavo::store
