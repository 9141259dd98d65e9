// What a sync refuses: a damaged database here, a bad change in the
// repository, a missing git. Each refusal sends and applies nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/kv/node.h"
#include "store/kv/page.h"
#include "store/kv/testing/kv_testing.h"
#include "tools/sync/testing/sync_fixture.h"

namespace kavo::tools::sync::testing {
namespace {

namespace kv = store::kv;

// The ways the desktop's file is spoilt: one inner page overwritten, the second half cut off, or
// no bytes left.
enum class Damage { kBranchPage, kTruncated, kEmptied };

class DamagedDatabase : public SyncTest, public ::testing::WithParamInterface<Damage> {};

// Entries missing from a damaged file would look deleted here, and a sync would spread those
// deletions. So the hub's head must not move, and the laptop must still hold all 300 entries after
// its own next sync.
TEST_P(DamagedDatabase, RefusesAndNoOtherMachineLosesAnEntry) {
  Machine& laptop = machine("laptop");
  Machine& desktop = machine("desktop");
  laptop.importEntries(manyEntries(300, "work"));
  // Both machines must have synced first: only entries the last sync applied can be taken for
  // deleted when they are gone.
  syncAllTwice();
  ASSERT_EQ(desktop.entries().size(), 300u);
  const std::string hubBefore = hubHead();

  const std::string file = desktop.configDir() + "/kavo.db";
  std::string bytes = kv::testing::ReadFileBytes(file);
  switch (GetParam()) {
    case Damage::kBranchPage: {
      // The page size comes from the file itself, and a page starts at its number times that size:
      // with 4096, page 3 covers bytes 12288 to 16383.
      const size_t p = kv::GetU32(bytes.data() + 24);
      const uint64_t branch = kv::testing::BucketPage(bytes, {"recent"});
      ASSERT_NE(branch, 0u);
      // Makes sure 300 entries are enough for the bucket's top page to be a branch; overwriting a
      // leaf would be another case.
      ASSERT_FALSE((kv::NodeView{bytes.data() + branch * p, p}.leaf()));
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(branch * p),
                bytes.begin() + static_cast<std::ptrdiff_t>((branch + 1) * p), '\x5a');
      break;
    }
    case Damage::kTruncated:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::kEmptied:
      bytes.clear();
      break;
  }
  kv::testing::WriteFileBytes(file, bytes);

  const Ran refused = desktop.sync();
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("nothing was sent or applied"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("kavo-check"), std::string::npos) << refused.err;
  EXPECT_EQ(hubHead(), hubBefore);
  const Ran again = laptop.sync();
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(laptop.entries().size(), 300u);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDatabase,
                         ::testing::Values(Damage::kBranchPage, Damage::kTruncated,
                                           Damage::kEmptied));

// One bad file for the hub. `file` is appended to devices/ as it stands, so it carries the id and
// the extension itself; `error` need only occur somewhere in the message.
struct Hostile {
  const char* name;
  std::string file;  // in devices/, after the id ("" for a link)
  std::string text;
  std::string error;
};

const std::string kOther = "0123456789abcdef0123456789abcdef";

// Wraps `body` as a line of kOther's log with a valid clock, the matching device and the newline,
// so that a refusal is due to `body` alone.
std::string line(const std::string& body) {
  return "{\"clock\":[1709632800000,0],\"device\":\"" + kOther + "\"," + body + "}\n";
}
// The times are an hour apart and match the 3600 seconds; this entry is accepted when it comes
// alone, as the rewritten log test below shows.
const std::string kGoodEntry =
    "\"entry\":{\"uuid\":\"u-1\",\"start\":\"2024-03-05T09:00:00+01:00\",\"end\":\"2024-03-05T10:"
    "00:00+01:00\",\"seconds\":3600,\"tags\":[\"t\"],\"category\":\"recent\"}";

class HostileLog : public SyncTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileLog, StopsTheSyncBeforeAnythingIsApplied) {
  const Hostile& h = GetParam();
  Machine& laptop = machine("laptop");
  laptop.kavoOk({"add", "8:00-8:30", "+mine"});
  ASSERT_EQ(laptop.sync().code, 0);
  // Left unsent on purpose: with a change waiting, an unmoved hub head proves that the refusal
  // also held back this machine's own lines.
  laptop.kavoOk({"mod", "@0", "+changed"});
  const auto before = laptop.entries();
  // A good change of another machine arrives beside the bad one.
  const std::string good = "fedcba9876543210fedcba9876543210";
  pushToHub({{"devices/" + good + ".jsonl",
              "{\"clock\":[1709632800000,0],\"device\":\"" + good + "\"," + kGoodEntry + "}\n"},
             {"devices/" + h.file, h.text}});
  const std::string hubBefore = hubHead();
  const Ran r = laptop.sync();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(h.error), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was applied"), std::string::npos) << r.err;
  // One newline means the refusal is a single line, whatever the bad log holds.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // Equal to `before` means that the good log's u-1 was not applied either and the local change is
  // still there.
  EXPECT_EQ(laptop.entries(), before);
  EXPECT_EQ(hubHead(), hubBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HostileLog,
    ::testing::Values(
        Hostile{"Malformed", kOther + ".jsonl", "{\"clock\": [1,\n",
                "devices/" + kOther + ".jsonl line 1: not JSON"},
        Hostile{"Huge", kOther + ".jsonl", line("\"x\":\"" + std::string(2 << 20, 'a') + "\""),
                "line 1: a line longer than 1048576 bytes"},
        Hostile{"NotUtf8", kOther + ".jsonl",
                line(kGoodEntry) + line("\"uuid\":\"\xff\xfe\",\"deleted\":true"),
                "line 2: not UTF-8 text"},
        Hostile{"DeviceNamesAnotherPath", kOther + ".jsonl",
                "{\"clock\":[1,0],\"device\":\"../../../x\"," + kGoodEntry + "}\n",
                "line 1: \"device\" is not the id this log is named by"},
        Hostile{"FileNamedByNoId", "..hidden.jsonl", line(kGoodEntry),
                "devices/ holds a file that is not named by a machine's id"},
        Hostile{"UnknownMember", kOther + ".jsonl", line(kGoodEntry + ",\"extra\":1"),
                "line 1: unknown member \"extra\""},
        Hostile{
            "BadTimestamp", kOther + ".jsonl",
            line("\"entry\":{\"uuid\":\"u\",\"start\":\"yesterday\",\"end\":null,\"seconds\":null,"
                 "\"tags\":[],\"category\":\"current\"}"),
            "line 1: \"start\" is not a timestamp"},
        Hostile{
            "ClockOutOfRange", kOther + ".jsonl",
            "{\"clock\":[99999999999999999,0],\"device\":\"" + kOther + "\"," + kGoodEntry + "}\n",
            "line 1: \"clock\" is out of range"}),
    [](const ::testing::TestParamInfo<Hostile>& p) { return std::string(p.param.name); });

// A sync that checked only the lines added since the last one would miss this: the bad line sits
// where a good one was accepted before.
TEST_F(SyncTest, ALogWhoseHistoryIsRewrittenIsCheckedAgain) {
  Machine& laptop = machine("laptop");
  const std::string good = line(kGoodEntry);
  pushToHub({{"devices/" + kOther + ".jsonl", good}});
  ASSERT_EQ(laptop.sync().code, 0);
  ASSERT_EQ(laptop.entries().size(), 1u);
  // The line already read is changed behind it, and one more follows.
  std::string bad = good;
  // Three characters replace three, so the line keeps its length and only a comparison of the
  // bytes can show the change.
  bad.replace(bad.find("\"t\""), 3, "  7");
  pushToHub({{"devices/" + kOther + ".jsonl", bad + good}});
  const Ran r = laptop.sync();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("devices/" + kOther + ".jsonl line 1: \"tags\" is not a list of strings"),
            std::string::npos)
      << r.err;
}

// git stores a link as a link, so the laptop's clone receives one. Had it been followed, the
// outside text would have been read as a log and the error would be a different one.
TEST_F(SyncTest, ALinkInTheRepositoryIsNeverFollowed) {
  Machine& laptop = machine("laptop");
  ASSERT_EQ(laptop.sync().code, 0);
  const std::string outside = scratch() + "/outside.jsonl";
  ASSERT_TRUE(platform::ReplaceFile(*platform::PosixFileSystem(), outside, "secret\n", 0600).ok());
  // Another machine's log that is a link to a file outside the clone.
  const std::string work = scratch() + "/linker";
  const Git g = git();
  ASSERT_TRUE(g.runHere({"clone", "-q", hub(), work}).value.ok());
  std::filesystem::create_symlink(outside, work + "/devices/" + kOther + ".jsonl");
  ASSERT_TRUE(g.run(work, {"add", "-A"}).value.ok());
  // The identity is given with -c so that the commit does not depend on the git settings of the
  // machine running the test.
  ASSERT_TRUE(
      g.run(work, {"-c", "user.name=o", "-c", "user.email=o@o", "commit", "-qm", "l"}).value.ok());
  ASSERT_TRUE(g.run(work, {"push", "-q", "origin", "HEAD"}).value.ok());
  const Ran r = laptop.sync();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("devices/" + kOther + ".jsonl: a link, not a file"), std::string::npos)
      << r.err;
}

TEST_F(SyncTest, WithoutGitItSaysWhatToInstall) {
  Machine m;
  // The scratch folder is the whole PATH, so there is no git to find in it.
  m.h.env().set("PATH", scratch());
  const Ran r = m.sync({"init", hub()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "kavo-sync needs git (apt install git)\n");
}

TEST_F(SyncTest, BeforeInitItSaysHowToSetUp) {
  // Made directly and not through machine(), so no init has run for it.
  Machine m;
  const Ran r = m.sync();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "kavo-sync: kavo-sync is not set up on this machine (run kavo-sync init REMOTE)\n");
}

}  // namespace
}  // namespace kavo::tools::sync::testing
