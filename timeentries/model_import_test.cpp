/*
 * Imports small batches through ImportTimeEntries into the fixture's main and archive files and
 * checks the counts, the errors and what the files then hold. Results are mostly read after a
 * reopen, so they come from the files rather than from what the importing KavoDB kept in memory.
 * Where an import must change nothing, the raw file bytes or the entries read back are compared
 * with a copy taken before it. The cases cover equality with single saves, tag order, start
 * seconds already taken, dry runs, failed writes and an unknown category.
 */
#include "timeentries/model_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/testing/fault_file_system.h"
#include "platform/timestamp.h"
#include "timeentries/testing/model_fixture.h"

namespace kavo::timeentries {
namespace {

using platform::Time;
using testing::At;
using testing::Entry;
using testing::Tags;

class ImportTimeEntriesTest : public testing::KavoDBTest {
 protected:
  // Each call is a whole session with one batch, so the taken starts are read from the files again
  // and a later call skips what an earlier one stored.
  Result<ImportCounts> import(const std::vector<ImportItem>& items, bool dryRun = false) {
    return ImportTimeEntries(*kdb, items, dryRun);
  }
  // What a fresh process reads, every category, uuids included.
  std::vector<std::string> everything() {
    reopen();
    std::vector<std::string> lines;
    for (const TimeEntry& e : kdb->LoadTimeEntryCollection(TypeAll)) lines.push_back(e.String());
    return lines;
  }
};

// Keeps the offset written in the text, so a test can give one instant two different spellings.
Time Text(const char* text) { return platform::ParseTimestamp(text).value; }

TEST_F(ImportTimeEntriesTest, StoresWhatSavingOneByOneStores) {
  // The four starts are different instants, so none is skipped; the +05:30 start is 03:30Z.
  const std::vector<ImportItem> items = {
      {TypeCurrent, Entry("u1", At(13, 0), Time(), {"run"})},
      {TypeRecent, Entry("u2", At(9, 0), At(10, 0), {"a b", "ü", "日本"})},
      {TypeRecent, Entry("u3", Text("2024-03-04T09:00:00+05:30"), Text("2024-03-04T10:00:00Z"))},
      {TypeArchive, Entry("u4", At(8, 0, 1), At(9, 0, 1), {"old"})},
  };
  auto counts = import(items);
  ASSERT_TRUE(counts.ok()) << counts.err.message();
  EXPECT_EQ(counts.value.imported, 4u);
  EXPECT_EQ(counts.value.skipped, 0u);
  const std::vector<std::string> imported = everything();

  // The imported state has been read by now; the single saves need empty files, or the comparison
  // would prove nothing.
  fresh();
  for (const ImportItem& item : items) {
    ASSERT_TRUE(kdb->SaveTimeEntryType(item.category, item.entry).ok());
  }
  EXPECT_EQ(imported, everything());
}

TEST_F(ImportTimeEntriesTest, TagsReadBackInTheirOrderAlsoPastTen) {
  // An import lays tags out as a save does (key i for tag i), so an entry
  // read, imported and read again is stored exactly as before.
  const Tags twelve = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  ASSERT_TRUE(kdb->SaveTimeEntryType(TypeRecent, Entry("u", At(9, 0), At(10, 0), twelve)).ok());
  reopen();
  const TimeEntry read = kdb->LoadTimeEntryCollection(TypeRecent).List().at(0);
  EXPECT_EQ(read.GetTags()->List(), twelve);

  fresh();
  ASSERT_TRUE(import({{TypeRecent, read}}).ok());
  reopen();
  EXPECT_EQ(kdb->LoadTimeEntryCollection(TypeRecent).List().at(0).GetTags()->List(), twelve);
  // "k" has index 10 counting from 0. In byte order "10" comes before "2", so the tags read back
  // in order only if reading goes by the keys' numbers.
  EXPECT_EQ(raw("kavo.db")->GetValue({"recent", "2024-03-05T09:00:00+01:00", "tags"}, "10").value,
            "k");
}

TEST_F(ImportTimeEntriesTest, SkipsStartSecondsTakenInAnyCategoryOrOffset) {
  save(Entry("stored-run", At(13, 0), Time()));
  ASSERT_TRUE(
      kdb->SaveTimeEntryType(TypeArchive, Entry("stored-old", At(8, 0, 1), At(9, 0, 1))).ok());
  const std::vector<ImportItem> items = {
      // 13:00 in Berlin is 12:00Z: the same second in another offset.
      {TypeRecent, Entry("x1", Text("2024-03-05T12:00:00Z"), At(14, 0))},
      // Taken by an archived entry; the category imported to differs.
      {TypeRecent, Entry("x2", At(8, 0, 1), At(8, 30, 1))},
      {TypeRecent, Entry("x3", At(9, 0), At(10, 0))},
      // The same second as the item before it: only the first counts.
      {TypeArchive, Entry("x4", Text("2024-03-05T08:00:00Z"), At(11, 0))},
  };
  auto counts = import(items);
  ASSERT_TRUE(counts.ok()) << counts.err.message();
  // Only x3 is new: x1 and x2 meet stored starts, and x4's 08:00Z is x3's 09:00 at +01:00.
  EXPECT_EQ(counts.value.imported, 1u);
  EXPECT_EQ(counts.value.skipped, 3u);
  reopen();
  EXPECT_EQ(testing::UUIDs(kdb->LoadTimeEntryCollection(TypeAll)),
            (std::vector<std::string>{"stored-run", "x3", "stored-old"}));
}

TEST_F(ImportTimeEntriesTest, DryRunCountsTheSameAndWritesNothing) {
  save(Entry("s", At(9, 0), At(10, 0)));
  const std::string main = mainBytes();
  const std::string archive = archiveBytes();
  const std::vector<ImportItem> items = {
      {TypeRecent, Entry("a", At(9, 0), At(9, 30))},
      {TypeArchive, Entry("b", At(11, 0), At(12, 0))},
  };
  auto counts = import(items, /*dryRun=*/true);
  ASSERT_TRUE(counts.ok());
  // The distinct item starts are 9:00 and 11:00, and 9:00 is stored: one is imported, and 2 - 1 =
  // 1 is skipped.
  EXPECT_EQ(counts.value.imported, 1u);
  EXPECT_EQ(counts.value.skipped, 1u);
  EXPECT_EQ(mainBytes(), main);
  EXPECT_EQ(archiveBytes(), archive);
}

TEST_F(ImportTimeEntriesTest, AFailedWriteLeavesItsFileWithoutNewEntries) {
  platform::testing::FaultFileSystem faults(platform::PosixFileSystem());
  store::kv::Options options;
  options.fs = &faults;
  reopen(&options);
  save(Entry("s", At(9, 0), At(10, 0)));
  // What a fresh process reads; then on through the faulty files again.
  const auto storedNow = [&] {
    std::vector<std::string> lines = everything();
    // everything() reopened without these options, so without this step later writes would bypass
    // the fault.
    reopen(&options);
    return lines;
  };
  const std::vector<std::string> before = storedNow();
  const std::vector<ImportItem> both = {{TypeRecent, Entry("a", At(11, 0), At(12, 0))},
                                        {TypeArchive, Entry("b", At(12, 0), At(13, 0))}};

  // The main file's commit fails: neither file gets an entry.
  faults.fail_write = "disk full";
  auto counts = import(both);
  EXPECT_EQ(counts.err.message(), "disk full");
  EXPECT_EQ(storedNow(), before);

  // Only the archive's fails: the main file keeps its entries, and a
  // second import adds the rest.
  faults.fail_write = std::nullopt;
  // With "a" stored, the next import of both skips it and has nothing to write to the main file,
  // so the first write to fail is the archive's.
  ASSERT_TRUE(import({both[0]}).ok());
  const std::vector<std::string> withMain = storedNow();
  faults.fail_write = "disk full";
  counts = import(both);
  EXPECT_EQ(
      counts.err.message(),
      "disk full (the archive got none of this batch's entries; the main database got its own, "
      "and importing again adds the rest)");
  EXPECT_EQ(storedNow(), withMain);
  faults.fail_write = std::nullopt;
  counts = import(both);
  ASSERT_TRUE(counts.ok()) << counts.err.message();
  EXPECT_EQ(counts.value.imported, 1u);
  EXPECT_EQ(counts.value.skipped, 1u);
  // Categories come in the order recent, archive, and within recent the later start first: 11:00
  // before 9:00.
  EXPECT_EQ(testing::UUIDs(kdb->dbGetAllTimeEntries(TypeAll)),
            (std::vector<std::string>{"a", "s", "b"}));
}

TEST_F(ImportTimeEntriesTest, RefusesAnUnknownCategoryBeforeWriting) {
  const std::string main = mainBytes();
  // The valid item comes first, so storing items before checking the whole batch would change the
  // main file.
  auto counts = import(
      {{TypeRecent, Entry("a", At(11, 0), At(12, 0))}, {5, Entry("c", At(14, 0), At(15, 0))}});
  EXPECT_EQ(counts.err.message(), "Invalid database type: unknown");
  EXPECT_EQ(mainBytes(), main);
}

}  // namespace
}  // namespace kavo::timeentries
