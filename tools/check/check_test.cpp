// kavo-check on sound and damaged database files: what it reports, and
// that --salvage gives back every entry that can still be read, from the
// tree or from pages no tree reaches any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/timestamp.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/page.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"
#include "tools/check/check_command.h"
#include "tools/common/entry_json.h"
#include "tools/export/export_command.h"
#include "tools/import/import_command.h"

namespace kavo::tools::check {
namespace {

namespace kv = store::kv;
using json = nlohmann::ordered_json;
using kv::testing::ReadFileBytes;
using kv::testing::WriteFileBytes;
using timeentries::TagCollection;
using timeentries::TimeEntry;

struct Ran {
  int code = -1;
  std::string out, err;
};

class KavoCheckTest : public kavo::testing::KavoE2E {
 protected:
  Ran check(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, clock(), harness().env()};
    Ran r;
    r.code = runCheck(args, ctx);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::string mainFile() { return configDir() + "/kavo.db"; }
  std::string archiveFile() { return configDir() + "/kavoarch.db"; }

  // Saves entries through the time-entry database, as kavo does (without
  // data syncs, for speed), remembering each as kavo-export would write it.
  void save(const TimeEntry& e, bool archive = false) {
    if (!platform::PathExists(configDir()).value) {
      ASSERT_TRUE(platform::MakeDirectory(configDir(), 0755).ok());
    }
    kv::Options fast;
    fast.no_sync = true;
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink, &fast);
    ASSERT_TRUE(db.ok()) << sink.str();
    ASSERT_TRUE(db.value->SaveTimeEntry(e).ok()) << e.String();
    int category = e.IsRunning() ? timeentries::TypeCurrent : timeentries::TypeRecent;
    if (archive) {
      ASSERT_TRUE(db.value->ArchiveTimeEntry(e).ok()) << e.String();
      category = timeentries::TypeArchive;
    }
    saved[e.GetUUID()] = EntryToJson(e, category);
  }

  // The start of the i-th entry of populate(): three a day from January 1.
  static platform::Time StartOf(int i, int minute = 0) {
    return at(2024, 1 + i / 84, 1 + (i % 84) / 3, 8 + 2 * (i % 3), minute);
  }

  // 120 finished entries from January 1 (three a day), every sixth of them
  // archived, and one running: enough for "recent" to spread over several
  // leaves, with entry buckets inline (no tags) and on pages of their own.
  void populate() {
    for (int i = 0; i < 120; i++) {
      std::vector<std::string> tags;
      for (int t = 0; t < i % 4; t++) tags.push_back("tag" + std::to_string(t));
      if (i == 7) tags = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
      save(TimeEntry("u" + std::to_string(i), StartOf(i), StartOf(i, 45),
                     std::make_shared<TagCollection>(tags)),
           i % 6 == 5);
    }
    save(TimeEntry("running", at(2024, 3, 5, 9, 0), platform::Time(),
                   std::make_shared<TagCollection>(std::vector<std::string>{"now"})));
  }

  void remove(const std::string& uuid) {
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(configDir(), "kavo.db", "kavoarch.db", sink);
    ASSERT_TRUE(db.ok());
    auto e = db.value->dbGetTimeEntry(timeentries::TypeAll, saved[uuid]["start"]);
    ASSERT_TRUE(e.ok()) << uuid;
    ASSERT_TRUE(db.value->RemoveTimeEntry(e.value).ok()) << uuid;
    saved.erase(uuid);
  }

  // The uuids of the entries whose bucket names lie on the leaf `page` of
  // `file` (bytes).
  static std::set<std::string> NamesOnLeaf(const std::string& file, uint64_t page) {
    const size_t p = kv::GetU32(file.data() + 24);
    kv::NodeView leaf{file.data() + page * p, p};
    std::set<std::string> names;
    for (size_t i = 0; i < leaf.count(); i++) names.insert(std::string(leaf.key(i)));
    return names;
  }

  // The uuids of saved entries whose start text is one of `names`.
  std::set<std::string> UUIDsStartingAt(const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const auto& [uuid, j] : saved) {
      if (names.count(j["start"].get<std::string>())) out.insert(uuid);
    }
    return out;
  }

  // Runs --salvage and checks that it gives back exactly the saved entries
  // but `lost`, each as it was saved.
  void expectSalvage(const std::set<std::string>& lost, size_t unreached = 0) {
    const std::string target = harness().home() + "/salvage.json";
    (void)platform::RemovePath(target);
    const Ran r = check({"--salvage", target});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    auto text = platform::ReadFile(target);
    ASSERT_TRUE(text.ok()) << text.err.message();
    const json got = json::parse(text.value);
    std::map<std::string, json> by_uuid;
    std::string previous_start;
    for (const json& e : got) {
      by_uuid[e["uuid"].get<std::string>()] = e;
    }
    for (const auto& [uuid, want] : saved) {
      if (lost.count(uuid)) {
        EXPECT_EQ(by_uuid.count(uuid), 0u) << uuid << " should be lost";
        continue;
      }
      ASSERT_EQ(by_uuid.count(uuid), 1u) << uuid << " not salvaged";
      EXPECT_EQ(by_uuid[uuid], want);
    }
    EXPECT_EQ(got.size(), saved.size() - lost.size());
    for (size_t i = 1; i < got.size(); i++) {
      auto a = platform::ParseTimestamp(got[i - 1]["start"].get<std::string>());
      auto b = platform::ParseTimestamp(got[i]["start"].get<std::string>());
      EXPECT_TRUE(a.value >= b.value) << "not newest first at " << i;
    }
    std::string line = "Salvaged " + std::to_string(got.size()) + " entries to " + target;
    if (unreached > 0) {
      line += " (" + std::to_string(unreached) + " of them from pages no tree reaches)";
    }
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << r.out;
  }

  std::map<std::string, json> saved;  // uuid -> what kavo-export writes
};

TEST_F(KavoCheckTest, ASoundPairOfFilesPassesAndEveryEntryIsSalvaged) {
  populate();
  const std::string main_bytes = ReadFileBytes(mainFile());
  const std::string arch_bytes = ReadFileBytes(archiveFile());
  const Ran r = check({});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out,
            "Checked 2 files: 121 entries readable, no problem, no uuid held twice, no file "
            "damaged\n");
  const Ran j = check({"--json"});
  EXPECT_EQ(j.code, 0);
  const json report = json::parse(j.out);
  EXPECT_TRUE(report["ok"].get<bool>());
  EXPECT_EQ(report["summary"]["readable"], 121);
  EXPECT_EQ(report["files"][1]["entries"], 20);
  expectSalvage({});
  // Checking and salvaging only read.
  EXPECT_TRUE(ReadFileBytes(mainFile()) == main_bytes);
  EXPECT_TRUE(ReadFileBytes(archiveFile()) == arch_bytes);
}

TEST_F(KavoCheckTest, MissingFilesAreReportedNotCreated) {
  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(mainFile() + ": cannot be opened: no such file\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(platform::PathExists(mainFile()).value);
  EXPECT_FALSE(platform::PathExists(archiveFile()).value);
}

TEST_F(KavoCheckTest, AnUnreadableEntryIsNamedWithWhatIsWrong) {
  populate();
  const std::string bad_end = "2024-01-01T08:00:00+01:00";  // u0
  const std::string no_uuid = "2024-01-01T10:00:00+01:00";  // u1
  {
    auto db = kv::DB::Open(mainFile(), 0600);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([&](kv::Tx& tx) -> platform::Error {
      kv::Bucket* recent = tx.GetBucket("recent");
      if (auto e = recent->GetBucket(bad_end)->Put("end", "yesterday"); !e.ok()) return e;
      return recent->GetBucket(no_uuid)->Delete("uuid");
    }));
  }
  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(mainFile() + ": recent " + bad_end +
                       ": end is not timestamp text: \"yesterday\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(mainFile() + ": recent " + no_uuid + ": has no uuid\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("120 entries readable, 2 problems"), std::string::npos) << r.out;
  // The entry without a uuid is salvaged with a new one; the other is lost.
  const std::string target = harness().home() + "/s.json";
  const Ran s = check({"--salvage", target});
  EXPECT_EQ(s.code, 0);
  const json got = json::parse(platform::ReadFile(target).value);
  EXPECT_EQ(got.size(), 120u);
  bool renamed = false;
  for (const json& e : got) {
    EXPECT_NE(e["uuid"], "u0");
    EXPECT_NE(e["uuid"], "");
    if (e["start"] == no_uuid) renamed = e["uuid"] != "u1";
  }
  EXPECT_TRUE(renamed);
  EXPECT_NE(s.out.find("recent " + no_uuid + " had no uuid and is given "), std::string::npos);
  // An existing file is never overwritten.
  const Ran again = check({"--salvage", target});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "kavo-check: " + target + " exists already; give a new file name\n");
}

// Damaged bytes are quoted, never passed to the terminal: escapes written
// out, and a long value cut.
TEST_F(KavoCheckTest, DamagedBytesAreQuotedSafely) {
  populate();
  const std::string bad_end = "2024-01-01T08:00:00+01:00";  // u0
  {
    auto db = kv::DB::Open(mainFile(), 0600);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([&](kv::Tx& tx) -> platform::Error {
      return tx.GetBucket("recent")->GetBucket(bad_end)->Put(
          "end", "\x1b[2J\x1b]52;c;" + std::string(5000, 'A'));
    }));
  }
  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  const size_t at =
      r.out.find(mainFile() + ": recent " + bad_end + ": end is not timestamp text: ");
  ASSERT_NE(at, std::string::npos) << r.out.substr(0, 500);
  const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_NE(line.find("\\x1b[2J\\x1b]52;c;AAA"), std::string::npos) << line;
  EXPECT_LT(line.size(), 500u);
  EXPECT_EQ(line.substr(line.size() - 12), "(5040 bytes)") << line;
}

TEST_F(KavoCheckTest, AnEntryThatTwoCategoriesHoldIsReportedOnce) {
  populate();
  // As a cut move between the files leaves it: the archived u5 back in
  // recent as well.
  save(TimeEntry("u5", StartOf(5), StartOf(5, 45),
                 std::make_shared<TagCollection>(std::vector<std::string>{"tag0", "tag1"})));
  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("uuid u5 is held by recent 2024-01-02T12:00:00+01:00 (" + mainFile() +
                       ") and by archive 2024-01-02T12:00:00+01:00 (" + archiveFile() + ")\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("122 entries readable, no problem, 1 uuid held twice, no file damaged"),
            std::string::npos)
      << r.out;
  const json report = json::parse(check({"--json"}).out);
  EXPECT_EQ(report["doubled_uuids"][0]["uuid"], "u5");
  EXPECT_EQ(report["doubled_uuids"][0]["entries"].size(), 2u);
}

TEST_F(KavoCheckTest, ABadChecksumOnTheNewestMetaPageHidesTheLastCommit) {
  populate();
  // One last entry, written in one commit, that the damage will hide.
  {
    auto db = kv::DB::Open(mainFile(), 0600);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([&](kv::Tx& tx) -> platform::Error {
      auto e = tx.GetBucket("recent")->CreateBucket("2024-02-29T09:00:00+01:00");
      if (!e.ok()) return e.err;
      (void)e.value->Put("uuid", "late");
      (void)e.value->Put("start", "2024-02-29T09:00:00+01:00");
      return e.value->Put("end", "2024-02-29T10:00:00+01:00");
    }));
  }
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  const kv::Meta m0 = kv::DecodeMeta(bytes.data() + kv::kMetaOffset);
  const kv::Meta m1 = kv::DecodeMeta(bytes.data() + p + kv::kMetaOffset);
  const uint64_t slot = m1.txid > m0.txid ? 1 : 0;
  const uint64_t newest = std::max(m0.txid, m1.txid);
  bytes[slot * p + kv::kMetaOffset + 56] ^= 0x5a;  // the checksum field
  WriteFileBytes(mainFile(), bytes);

  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(
      r.out.find(mainFile() + ": database damaged: meta page " + std::to_string(slot) +
                 ": checksum error (transaction " + std::to_string(newest) +
                 ", whose changes are not seen); the file is read from meta page " +
                 std::to_string(1 - slot) + " (transaction " + std::to_string(newest - 1) + ")\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 file damaged"), std::string::npos) << r.out;
  expectSalvage({});  // "late" was never among the saved entries
  // A file that fails the check is not compacted, and not touched.
  const Ran c = check({"--compact"});
  EXPECT_EQ(c.code, 1);
  EXPECT_NE(c.out.find("Not compacting " + mainFile() + ": database damaged: meta page"),
            std::string::npos)
      << c.out;
  EXPECT_TRUE(ReadFileBytes(mainFile()) == bytes);
  EXPECT_FALSE(platform::PathExists(mainFile() + ".bak").value);
  for (const auto& e : std::filesystem::directory_iterator(configDir())) {
    EXPECT_NE(e.path().filename().string().rfind("kavo.db.compact", 0), 0u) << e.path();
  }
}

// The entries of a torn leaf of recent are lost to the tree, but their own
// pages are sound: salvage finds them by reading every page.
TEST_F(KavoCheckTest, ATornLeafLosesNoEntryWhosePageIsSound) {
  populate();
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  const uint64_t branch = kv::testing::BucketPage(bytes, {"recent"});
  ASSERT_NE(branch, 0u);
  kv::NodeView view{bytes.data() + branch * p, p};
  ASSERT_FALSE(view.leaf()) << "recent should spread over several leaves";
  ASSERT_GE(view.count(), 3u);
  const uint64_t leaf = view.child(1);
  const std::string from(view.key(1)), to(view.key(2));
  const std::set<std::string> lost = UUIDsStartingAt(NamesOnLeaf(bytes, leaf));
  ASSERT_FALSE(lost.empty());
  // Only the second half of the page reached the disk.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(leaf * p),
            bytes.begin() + static_cast<std::ptrdiff_t>(leaf * p + p / 2), '\0');
  WriteFileBytes(mainFile(), bytes);

  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(mainFile() + ": recent from " + from + " up to " + to +
                       ": cannot be read: database damaged: page " + std::to_string(leaf) +
                       " holds page id 0\n"),
            std::string::npos)
      << r.out;
  const json report = json::parse(check({"--json"}).out);
  EXPECT_FALSE(report["ok"].get<bool>());
  EXPECT_EQ(report["problems"][0]["from"], from);
  EXPECT_EQ(report["problems"][0]["to"], to);
  EXPECT_EQ(report["summary"]["readable"], 121 - lost.size());
  // Entries without tags are kept inline in the leaf itself: those are gone.
  std::set<std::string> inline_lost;
  for (const std::string& uuid : lost) {
    if (saved[uuid]["tags"].empty()) inline_lost.insert(uuid);
  }
  ASSERT_FALSE(inline_lost.empty());
  const size_t found = lost.size() - inline_lost.size();
  EXPECT_EQ(report["summary"]["unreached"], found);
  EXPECT_NE(r.out.find(mainFile() + ": " + std::to_string(found) +
                       " entries found on pages no tree reaches; kavo-check --salvage recovers "
                       "them\n"),
            std::string::npos)
      << r.out;
  expectSalvage(inline_lost, found);
}

// Eight bytes over the root branch of recent in a file of 196 entries:
// the tree reaches no finished entry, every page below it is sound.
TEST_F(KavoCheckTest, ADamagedRootBranchLosesNoEntryAndTheSalvageImportsWhole) {
  populate();
  for (int i = 120; i < 195; i++) {
    save(TimeEntry("u" + std::to_string(i), StartOf(i), StartOf(i, 30),
                   std::make_shared<TagCollection>(std::vector<std::string>{"late"})));
  }
  // A changed entry: its older copy lies on a free page, never salvaged.
  save(TimeEntry("u8", StartOf(8), StartOf(8, 50),
                 std::make_shared<TagCollection>(std::vector<std::string>{"changed"})));
  ASSERT_EQ(saved.size(), 196u);
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  const uint64_t root = kv::testing::BucketPage(bytes, {"recent"});
  ASSERT_NE(root, 0u);
  ASSERT_FALSE((kv::NodeView{bytes.data() + root * p, p}.leaf()));
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(root * p), 8, '\x5a');
  WriteFileBytes(mainFile(), bytes);

  const json report = json::parse(check({"--json"}).out);
  EXPECT_FALSE(report["ok"].get<bool>());
  size_t in_recent = 0;
  std::string least, greatest;
  for (const auto& [uuid, e] : saved) {
    if (e["category"] != "recent") continue;
    in_recent++;
    const std::string start = e["start"];
    if (least.empty() || start < least) least = start;
    if (start > greatest) greatest = start;
  }
  EXPECT_EQ(report["summary"]["unreached"], in_recent);
  ASSERT_EQ(report["problems"].size(), 1u) << report.dump(2);
  EXPECT_EQ(report["problems"][0]["category"], "recent");
  EXPECT_EQ(report["problems"][0]["from"], least);
  EXPECT_EQ(report["problems"][0]["to"], greatest);
  EXPECT_EQ(report["problems"][0]["bounds"], "found on unreachable pages, both included");
  expectSalvage({}, in_recent);

  // Into an empty home, the salvage rebuilds every entry as it was.
  const std::string salvaged = platform::ReadFile(harness().home() + "/salvage.json").value;
  resetHome();
  std::istringstream in(salvaged);
  std::ostringstream out, err;
  cmd::Context ctx{in, out, err, clock(), harness().env()};
  ASSERT_EQ(runImport({"-"}, ctx, false), 0) << err.str();
  std::istringstream none;
  std::ostringstream exported, export_err;
  cmd::Context export_ctx{none, exported, export_err, clock(), harness().env()};
  ASSERT_EQ(runExport({"--all"}, export_ctx), 0) << export_err.str();
  std::map<std::string, json> rebuilt;
  for (const json& e : json::parse(exported.str())) rebuilt[e["uuid"]] = e;
  EXPECT_EQ(rebuilt.size(), saved.size());
  for (const auto& [uuid, want] : saved) EXPECT_EQ(rebuilt[uuid], want) << uuid;
}

// An entry page whose header alone was hit: its elements still tell its
// start, end, uuid and tags.
TEST_F(KavoCheckTest, AnEntryWhosePageHeaderAloneWasHitIsSalvaged) {
  populate();
  const std::string start = saved["u7"]["start"];  // twelve tags: a page of its own
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  // The leaf whose uuid is u7: the entry's own page.
  uint64_t page = 0;
  for (uint64_t id = 2; (id + 1) * p <= bytes.size() && page == 0; id++) {
    const char* at = bytes.data() + id * p;
    if (kv::ReadPageHeader(at).id != id || !kv::ValidateNodeImage(at, p, "").ok()) continue;
    const kv::NodeView leaf{at, p};
    for (size_t i = 0; leaf.leaf() && i < leaf.count(); i++) {
      if (leaf.key(i) == "uuid" && leaf.value(i) == "u7") page = id;
    }
  }
  ASSERT_NE(page, 0u);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page * p), 16, '\x5a');
  WriteFileBytes(mainFile(), bytes);
  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find(mainFile() + ": recent " + start + ": cannot be read: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(mainFile() + ": 1 entry found on pages no tree reaches"), std::string::npos)
      << r.out;
  expectSalvage({}, 1);
}

TEST_F(KavoCheckTest, ACutFileLosesOnlyWhatLayBeyondTheCut) {
  populate();
  const std::string start = platform::FormatTimestamp(at(2024, 3, 1, 9, 0));
  {
    auto db = kv::DB::Open(mainFile(), 0600);
    ASSERT_TRUE(db.ok());
    // Free pages for the last commit's small nodes, so that only its one
    // large run is taken at the end of the file.
    KV_ASSERT_OK(db.value->Update([&](kv::Tx& tx) -> platform::Error {
      for (const char* uuid : {"u1", "u2", "u3", "u6", "u9", "u10", "u13", "u14", "u15"}) {
        const std::string name = saved[uuid]["start"];
        saved.erase(uuid);
        if (auto e = tx.GetBucket("recent")->DeleteBucket(name); !e.ok()) return e;
      }
      return platform::Error();
    }));
    // The last write, one entry in one commit: a tag too long for any run
    // of free pages, so it lands at the end of the file.
    KV_ASSERT_OK(db.value->Update([&](kv::Tx& tx) -> platform::Error {
      auto e = tx.GetBucket("recent")->CreateBucket(start);
      if (!e.ok()) return e.err;
      (void)e.value->Put("uuid", "long");
      (void)e.value->Put("start", start);
      (void)e.value->Put("end", platform::FormatTimestamp(at(2024, 3, 1, 10, 0)));
      auto tags = e.value->CreateBucket("tags");
      if (!tags.ok()) return tags.err;
      (void)tags.value->Put("0", "short");
      return tags.value->Put("1", std::string(80000, 'x'));
    }));
  }
  std::string bytes = ReadFileBytes(mainFile());
  const size_t p = kv::GetU32(bytes.data() + 24);
  uint64_t run = 0;
  for (uint64_t id = 2; (id + 1) * p <= bytes.size(); id++) {
    kv::PageHeader h = kv::ReadPageHeader(bytes.data() + id * p);
    if (h.id == id && h.flags == kv::kLeafPage && h.overflow >= 19) run = id;
  }
  ASSERT_NE(run, 0u);
  bytes.resize((run + 2) * p);  // into the tag's run
  WriteFileBytes(mainFile(), bytes);

  const Ran r = check({});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(
      r.out.find(mainFile() + ": recent " + start + ": cannot be read: database damaged: page " +
                 std::to_string(run) + ": overflow beyond the file's pages\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("112 entries readable, 1 problem"), std::string::npos) << r.out;
  expectSalvage({});  // "long" was never among the saved entries
}

}  // namespace
}  // namespace kavo::tools::check
