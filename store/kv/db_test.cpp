/*
 * Checks a DB from the outside, through its open, transaction and close calls and through the
 * bytes it leaves in the file. Some tests copy a reference file, change chosen bytes of its two
 * meta pages and open the result; others run transactions on an in-memory file system whose
 * contents can be read while the DB is open. An open DB keeps its file locked, so a test must
 * close or destroy one handle before it opens the same file again, or that open would wait without
 * end. The last test uses this wait on purpose, across two processes.
 */
#include "store/kv/db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/file_memory.h"
#include "store/kv/meta.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using testing::CheckDB;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestDataPath;
using testing::WriteFileBytes;

// Byte offsets in the tests build on this: page 0's meta record starts at 16 and page 1's at P +
// 16 = 4112. It must equal the page size a new file gets by default.
constexpr size_t P = 4096;

// A failed open is recorded but does not stop the test, and null comes back, so callers that use
// the handle check it with ASSERT_TRUE first. A caller that drops the result closes the file at
// the end of that statement.
std::unique_ptr<DB> MustOpen(const std::string& path, const Options& o = {}) {
  auto db = DB::Open(path, 0600, o);
  EXPECT_TRUE(db.ok()) << db.err.message();
  return std::move(db.value);
}

std::string OpenError(const std::string& path, const Options& o = {}) {
  auto db = DB::Open(path, 0600, o);
  EXPECT_FALSE(db.ok());
  return db.err.message();
}

// Overwrites the 8 bytes at offset with v (little-endian).
void Poke64(std::string* data, size_t offset, uint64_t v) { PutU64(data->data() + offset, v); }

TEST(KvFileTest, NewFileIsExactlyTheReferenceFile) {
  TempDir dir;
  auto db = MustOpen(dir.File("new.db"));
  ASSERT_TRUE(db);
  EXPECT_EQ(db->page_size(), P);
  KV_EXPECT_OK(db->Close());
  EXPECT_EQ(ReadFileBytes(dir.File("new.db")), ReadFileBytes(TestDataPath("new-file.db")));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("new.db").c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 for a moment and put back by the
  // next call.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
}

TEST(KvFileTest, OneEmptyBucketIsExactlyTheReferenceFile) {
  TempDir dir;
  auto db = MustOpen(dir.File("b.db"));
  ASSERT_TRUE(db);
  KV_ASSERT_OK(db->Update([](Tx& tx) { return tx.CreateBucket("settings").err; }));
  KV_EXPECT_OK(CheckDB(*db));
  KV_EXPECT_OK(db->Close());
  EXPECT_EQ(ReadFileBytes(dir.File("b.db")), ReadFileBytes(TestDataPath("one-empty-bucket.db")));
}

TEST(KvFileTest, ReadsTheReferenceFiles) {
  TempDir dir;
  WriteFileBytes(dir.File("b.db"), ReadFileBytes(TestDataPath("one-empty-bucket.db")));
  auto db = MustOpen(dir.File("b.db"));
  ASSERT_TRUE(db);
  KV_EXPECT_OK(CheckDB(*db));
  KV_EXPECT_OK(db->View([](Tx& tx) {
    Bucket* b = tx.GetBucket("settings");
    // EXPECT rather than ASSERT inside these callbacks: a failing ASSERT does a plain return,
    // which does not compile in a function that returns Error.
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(tx.id(), 2u);
    return Error();
  }));
}

TEST(KvFileTest, EmptyExistingFileIsInitialisedAndNothingIsTruncated) {
  TempDir dir;
  WriteFileBytes(dir.File("e.db"), "");
  // The returned handle is a temporary, destroyed at the semicolon. The file is therefore closed
  // and unlocked before its bytes are read below.
  MustOpen(dir.File("e.db"));
  EXPECT_EQ(ReadFileBytes(dir.File("e.db")), ReadFileBytes(TestDataPath("new-file.db")));
  // Reopening an existing file leaves its bytes alone.
  WriteFileBytes(dir.File("b.db"), ReadFileBytes(TestDataPath("one-empty-bucket.db")));
  MustOpen(dir.File("b.db"));
  EXPECT_EQ(ReadFileBytes(dir.File("b.db")), ReadFileBytes(TestDataPath("one-empty-bucket.db")));
}

// When both meta records are bad, page 0's reason is the one reported, so the mixed cases give the
// two pages different faults. Within a record the magic (offset 16) is judged before the version
// (16 + 4 = 20), and the version before the checksum (16 + 56 = 72).
TEST(KvFileTest, OpenErrors) {
  TempDir dir;
  const std::string good = ReadFileBytes(TestDataPath("new-file.db"));
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    std::string want;
  } cases[] = {
      {"one byte", [] { return std::string(1, 'x'); }, "file size too small"},
      {"two pages less one byte", [&] { return good.substr(0, 2 * P - 1); }, "file size too small"},
      {"both magics wrong",
       [&] {
         std::string d = good;
         d[16] ^= 1;
         d[P + 16] ^= 1;
         return d;
       },
       "invalid database"},
      {"page 0 version wrong, page 1 magic wrong",
       [&] {
         std::string d = good;
         d[20] = 3;
         d[P + 16] ^= 1;
         return d;
       },
       "version mismatch"},
      {"page 0 checksum wrong, page 1 version wrong",
       [&] {
         std::string d = good;
         d[72] ^= 1;
         d[P + 20] = 1;
         return d;
       },
       "checksum error"},
      {"garbage of four pages", [] { return std::string(4 * P, '\x5a'); }, "invalid database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One path serves every case, which works because a failed open unlocks and closes the file
    // again.
    WriteFileBytes(dir.File("x.db"), c.bytes());
    EXPECT_EQ(OpenError(dir.File("x.db")), c.want);
  }
  // Open creates a missing file but not a missing directory, and the system's error names the
  // path.
  EXPECT_EQ(OpenError(dir.File("missing/x.db")),
            "open " + dir.File("missing/x.db") + ": no such file or directory");
}

TEST(KvFileTest, BadPage0ChecksumFallsBackToPage1AndNextCommitWritesPage0) {
  TempDir dir;
  std::string d = ReadFileBytes(TestDataPath("one-empty-bucket.db"));
  d[72] ^= 0x40;  // page 0: transaction 2, the one with "settings"
  WriteFileBytes(dir.File("f.db"), d);
  auto db = MustOpen(dir.File("f.db"));
  ASSERT_TRUE(db);
  KV_EXPECT_OK(db->View([](Tx& tx) {
    EXPECT_EQ(tx.id(), 1u);
    EXPECT_EQ(tx.GetBucket("settings"), nullptr);
    return Error();
  }));
  // With page 0 unusable the current state is transaction 1, so this commit becomes transaction 2
  // again and goes to slot 2 % 2 = 0, replacing the damaged record and leaving the good one in
  // page 1 alone.
  KV_ASSERT_OK(db->Update([](Tx& tx) { return tx.CreateBucket("other").err; }));
  KV_EXPECT_OK(db->Close());
  d = ReadFileBytes(dir.File("f.db"));
  Meta m0 = DecodeMeta(d.data() + 16);
  EXPECT_TRUE(ValidateMeta(d.data() + 16).ok());
  EXPECT_EQ(m0.txid, 2u);
  // The first 8 bytes of a page are its own id.
  EXPECT_EQ(GetU64(d.data()), 0u);
}

TEST(KvFileTest, OnEqualTransactionIdsPage0IsCurrent) {
  TempDir dir;
  std::string d = ReadFileBytes(TestDataPath("one-empty-bucket.db"));
  // Page 1: the state without "settings", but claiming transaction 2 too.
  Meta m1 = DecodeMeta(d.data() + P + 16);
  // Both records now claim transaction 2 but describe different states, so whether "settings" is
  // found tells which page won the tie.
  m1.txid = 2;
  std::string page1 = EncodeMetaPage(m1);
  PutU64(page1.data(), 1);  // keep it in slot 1
  // Takes out exactly P bytes, so page1 must be P bytes long for the pages after it to keep their
  // offsets.
  d.replace(P, P, page1);
  WriteFileBytes(dir.File("eq.db"), d);
  auto db = MustOpen(dir.File("eq.db"));
  ASSERT_TRUE(db);
  KV_EXPECT_OK(db->View([](Tx& tx) {
    EXPECT_NE(tx.GetBucket("settings"), nullptr);
    return Error();
  }));
}

TEST(KvFileTest, ZeroChecksumIsAccepted) {
  TempDir dir;
  std::string d = ReadFileBytes(TestDataPath("one-empty-bucket.db"));
  Poke64(&d, 72, 0);
  d[P + 16] ^= 1;  // page 1 unusable: only page 0 can open it
  WriteFileBytes(dir.File("z.db"), d);
  auto db = MustOpen(dir.File("z.db"));
  ASSERT_TRUE(db);
  KV_EXPECT_OK(db->View([](Tx& tx) {
    EXPECT_NE(tx.GetBucket("settings"), nullptr);
    return Error();
  }));
}

// A commit writes its record to slot txid % 2 even when nothing changed. Transaction 2 goes to
// page 0 while page 1 still holds 1; transaction 3 goes to page 1, at 4096 + 16, while page 0
// keeps 2. The previous state thus stays readable if the newest record turns out bad.
TEST(KvFileTest, ConsecutiveCommitsAlternateMetaSlots) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  auto db = MustOpen("a.db", o);
  ASSERT_TRUE(db);
  for (uint64_t want = 2; want < 6; want++) {
    KV_ASSERT_OK(db->Update([](Tx&) { return Error(); }));  // changes nothing
    std::string d = fs.Contents("a.db");
    const char* rec = d.data() + (want % 2) * P + 16;
    EXPECT_EQ(DecodeMeta(rec).txid, want);
    EXPECT_EQ(DecodeMeta(d.data() + ((want + 1) % 2) * P + 16).txid, want - 1);
    KV_EXPECT_OK(CheckDB(*db));
  }
}

TEST(KvFileTest, LargerPageSizeIsReadWithItsOwnPages) {
  platform::MemFileSystem fs(4096);
  Options o;
  o.fs = &fs;
  o.page_size = 16384;
  {
    auto db = MustOpen("big.db", o);
    ASSERT_TRUE(db);
    KV_ASSERT_OK(db->Update([](Tx& tx) { return tx.CreateBucket("b").err; }));
  }
  // With 0 a new file would get the file system's 4096, so the 16384 seen below can only come from
  // the file itself.
  o.page_size = 0;
  {
    auto db = MustOpen("big.db", o);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->page_size(), 16384u);
    KV_EXPECT_OK(CheckDB(*db));
  }
  // With page 0 unusable, page 1 is looked for at 4096 + 16, in the middle
  // of page 0: page 0's error it is.
  std::string d = fs.Contents("big.db");
  d[16 + 4] = 7;  // version
  fs.SetContents("big.db", d);
  EXPECT_EQ(OpenError("big.db", o), "version mismatch");
}

TEST(KvFileTest, ClosedHandleAndEndedTransactions) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  auto db = MustOpen("c.db", o);
  ASSERT_TRUE(db);
  auto tx = db->Begin(true);
  ASSERT_TRUE(tx.ok());
  auto b = tx.value->CreateBucket("x");
  ASSERT_TRUE(b.ok());
  // Closing with a writer open rolls it back, and the second Close does nothing. The Tx and Bucket
  // objects outlive the file and must still answer: Put and Commit return an error, while Get,
  // which has no error to return, finds nothing.
  KV_EXPECT_OK(db->Close());
  KV_EXPECT_OK(db->Close());
  EXPECT_TRUE(tx.value->closed());
  EXPECT_EQ(tx.value->Commit().message(), "tx closed");
  EXPECT_EQ(b.value->Put("k", "v").message(), "tx closed");
  EXPECT_EQ(b.value->Get("k"), std::nullopt);
  EXPECT_EQ(db->Begin(false).err.message(), "database not open");
  EXPECT_EQ(db->Update([](Tx&) { return Error(); }).message(), "database not open");
}

TEST(KvFileTest, OneWriterAtATimeAndManagedTransactionsCommitThemselves) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  auto db = MustOpen("w.db", o);
  ASSERT_TRUE(db);
  {
    auto first = db->Begin(true);
    ASSERT_TRUE(first.ok());
    // A second writer on the same handle is refused at once instead of waiting, whereas a reader
    // may begin beside the writer.
    EXPECT_EQ(db->Begin(true).err.message(), "a read-write transaction is already open");
    EXPECT_TRUE(db->Begin(false).ok());
  }  // destroyed without commit: rolled back
  // Succeeds because leaving the block ended the first writer. This transaction is a temporary
  // too, gone before Update begins its own.
  EXPECT_TRUE(db->Begin(true).ok());
  KV_EXPECT_OK(db->Update([](Tx& tx) {
    EXPECT_EQ(tx.Commit().message(), "managed tx commit not allowed");
    // If this took effect, the bucket created on the next line would be lost; finding "kept"
    // afterwards shows it did not.
    tx.Rollback();  // ignored: Update decides
    return tx.CreateBucket("kept").err;
  }));
  KV_EXPECT_OK(db->View([](Tx& tx) {
    EXPECT_NE(tx.GetBucket("kept"), nullptr);
    return Error();
  }));
}

TEST(KvFileTest, ReadOnlyHandleRefusesWrites) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  // Creates the file read-write and closes it at once, since a read-only open would not create it.
  MustOpen("r.db", o);
  o.read_only = true;
  auto db = MustOpen("r.db", o);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->Begin(true).err.message(), "database is in read-only mode");
  auto tx = db->Begin(false);
  ASSERT_TRUE(tx.ok());
  EXPECT_EQ(tx.value->CreateBucket("x").err.message(), "tx not writable");
  EXPECT_EQ(tx.value->Commit().message(), "tx not writable");
}

// A reader neither makes a missing file nor the first pages of an empty one.
TEST(KvFileTest, ReadOnlyOpenCreatesAndChangesNothing) {
  platform::MemFileSystem fs;
  Options o;
  o.fs = &fs;
  o.read_only = true;
  auto missing = DB::Open("none.db", 0600, o);
  EXPECT_TRUE(missing.err.IsNotFound()) << missing.err.message();
  fs.SetContents("empty.db", "");
  auto empty = DB::Open("empty.db", 0600, o);
  EXPECT_TRUE(empty.err.IsDamaged()) << empty.err.message();
  EXPECT_EQ(empty.err.message(), "empty file (0 bytes), no database");
  EXPECT_EQ(fs.Size("empty.db"), 0u);
  // Shows that the failed open above left no file behind.
  EXPECT_FALSE(fs.OpenReadOnly("none.db").ok());
}

// Two processes open the same file: the second waits for the first's lock,
// and both transactions land.
TEST(KvFileTest, TwoProcessesTakeTurnsOnTheLock) {
  TempDir dir;
  const std::string path = dir.File("shared.db");
  auto db = MustOpen(path);
  ASSERT_TRUE(db);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    (void)!::write(ready[1], "x", 1);  // parent holds the lock now
    auto c = DB::Open(path, 0600);
    // The parent sees no test failure recorded in the child, so the outcome travels in the exit
    // status: 0 when open, update and close all succeeded, else 1.
    int code = 1;
    if (c.ok()) {
      Error err = c.value->Update([](Tx& tx) {
        auto b = tx.CreateBucketIfNotExists("turns");
        if (!b.ok()) return b.err;
        // Records the order in the data: "after" means the child saw the parent's commit, "before"
        // that it got in without waiting for the lock.
        return b.value->Put("child", b.value->Get("parent") ? "after" : "before");
      });
      code = err.ok() && c.value->Close().ok() ? 0 : 1;
    }
    ::_exit(code);
  }
  ::close(ready[1]);
  char x;
  // Blocks until the child is running. The parent closed its own write end first, so a child that
  // dies early gives end of file here instead of a hang.
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ::close(ready[0]);
  // Give the child time to find the file locked and start waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The pause above does not decide the result. The lock is held until Close, so a slow child
  // merely finds it free later and still reads "parent".
  KV_ASSERT_OK(db->Update([](Tx& tx) {
    auto b = tx.CreateBucketIfNotExists("turns");
    if (!b.ok()) return b.err;
    return b.value->Put("parent", "first");
  }));
  // The child inherited this open file through fork, and an flock lasts while any copy of the
  // descriptor is open. It is the explicit release in Close that lets the child in; closing the
  // parent's descriptor alone would not.
  KV_ASSERT_OK(db->Close());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto again = MustOpen(path);
  ASSERT_TRUE(again);
  KV_EXPECT_OK(again->View([](Tx& tx) {
    Bucket* b = tx.GetBucket("turns");
    EXPECT_NE(b, nullptr);
    // The EXPECT above does not stop the callback, so a missing bucket must be caught before it is
    // used.
    if (!b) return Error();
    EXPECT_EQ(b->Get("parent"), "first");
    EXPECT_EQ(b->Get("child"), "after");
    return Error();
  }));
  KV_EXPECT_OK(CheckDB(*again));
}

}  // namespace
}  // namespace kavo::store::kv
