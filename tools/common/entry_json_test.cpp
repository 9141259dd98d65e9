/*
 * Tests the JSON form of an entry: the exact text written, reading it back, the error for a wrong
 * member, and the directly appended text against the library's. It also covers the checks
 * CheckedEntry makes on what was read. Entries are built in memory from parsed timestamps, so no
 * database is involved. Texts and error messages are compared whole, so a change of wording,
 * member order or spacing fails here.
 */
#include "tools/common/entry_json.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "tools/common/json_text.h"

namespace kavo::tools {
namespace {

using timeentries::TagCollection;
using timeentries::TimeEntry;

TEST(EntryJson, KeepsOffsetsTagOrderAndNullEndOfARunningEntry) {
  const auto start = platform::ParseTimestamp("2024-03-05T09:00:00+05:30");
  const auto end = platform::ParseTimestamp("2024-03-05T10:00:00Z");
  ASSERT_TRUE(start.ok() && end.ok());
  // The tags are not in sorted order, so sorting them on the way out would fail the test.
  auto tags = std::make_shared<TagCollection>(std::vector<std::string>{"b", "a b", "ü"});
  const TimeEntry finished("u1", start.value, end.value, tags);
  // 09:00 at +05:30 is 03:30 UTC, so the entry lasts until 10:00 UTC for 6.5 hours, or 23400
  // seconds. Subtracting the clock times without their offsets would give 3600.
  EXPECT_EQ(EntryToJson(finished, timeentries::TypeRecent).dump(),
            R"({"uuid":"u1","start":"2024-03-05T09:00:00+05:30","end":"2024-03-05T10:00:00Z",)"
            R"("seconds":23400,"tags":["b","a b","ü"],"category":"recent"})");

  // The zero end time makes the entry running, so both end and seconds must be null. A null tag
  // collection must still come out as an empty list.
  const TimeEntry running("u2", start.value, platform::Time(), nullptr);
  EXPECT_EQ(EntryToJson(running, timeentries::TypeCurrent).dump(),
            R"({"uuid":"u2","start":"2024-03-05T09:00:00+05:30","end":null,)"
            R"("seconds":null,"tags":[],"category":"current"})");
}

}  // namespace
}  // namespace kavo::tools

namespace kavo::tools {
namespace {

TEST(EntryJson, ReadsBackWhatItWritesAndFillsInWhatIsLeftOut) {
  const auto start = platform::ParseTimestamp("2024-03-05T09:00:00+05:30");
  const auto end = platform::ParseTimestamp("2024-03-05T10:00:00Z");
  auto tags = std::make_shared<timeentries::TagCollection>(std::vector<std::string>{"b", "a b"});
  const timeentries::TimeEntry e("u1", start.value, end.value, tags);
  // The entry goes through text and a parse, so the test covers the written form and not just the
  // object in memory.
  auto back = EntryFromJson(nlohmann::json::parse(EntryToJson(e, timeentries::TypeArchive).dump()));
  ASSERT_TRUE(back.ok()) << back.err.message();
  EXPECT_EQ(back.value.uuid, "u1");
  EXPECT_EQ(platform::FormatTimestamp(back.value.start), "2024-03-05T09:00:00+05:30");
  EXPECT_EQ(platform::FormatTimestamp(back.value.end), "2024-03-05T10:00:00Z");
  EXPECT_EQ(back.value.tags, (std::vector<std::string>{"b", "a b"}));
  EXPECT_EQ(back.value.category, timeentries::TypeArchive);

  // Only the start is needed; unknown members are ignored.
  auto least = EntryFromJson(nlohmann::json::parse(R"({"start":"2024-03-05T09:00:00Z","x":1})"));
  ASSERT_TRUE(least.ok()) << least.err.message();
  // What was left out can still be told from what was given: no uuid, a zero end, category 0.
  // CheckedEntry below fills these in, choosing current because there is no end.
  EXPECT_FALSE(least.value.uuid.has_value());
  EXPECT_TRUE(least.value.end.isZero());
  EXPECT_TRUE(least.value.tags.empty());
  EXPECT_EQ(least.value.category, 0);
  auto checked = CheckedEntry(least.value);
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked.value.category, timeentries::TypeCurrent);
  EXPECT_EQ(checked.value.entry.GetUUID().size(), 36u);  // a fresh one
}

TEST(EntryJson, NamesTheMemberThatIsWrong) {
  // EntryFromJson stops at the first error and looks at the start before the other optional
  // members, so the cases for those carry a valid start.
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "not an object"},
      {R"({"end":null})", "no \"start\""},
      {R"({"start":"yesterday"})",
       "\"start\" is not a timestamp (YYYY-MM-DDThh:mm:ssZoff): yesterday"},
      {R"({"start":"2024-03-05T09:00:00Z","end":5})", "\"end\" is not a string"},
      {R"({"start":"2024-03-05T09:00:00Z","uuid":7})", "\"uuid\" is not a string"},
      {R"({"start":"2024-03-05T09:00:00Z","tags":["a",2]})", "\"tags\" is not a list of strings"},
      {R"({"start":"2024-03-05T09:00:00Z","category":4})",
       "\"category\" is not current, recent or archive"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EntryFromJson(nlohmann::json::parse(text)).err.message(), error);
  }
}

TEST(CheckedEntry, RefusesWhatTheStoreCouldNotKeep) {
  using platform::Time;
  const Time start = platform::ParseTimestamp("2024-03-05T09:00:00Z").value;
  // The braces fill RawEntry by position: uuid, start, end, tags, category. The second case lies
  // beyond the year 9999, the last that a four-digit year can hold. The third has equal start and
  // end, so an entry of no length is refused too, with the same words as a negative one.
  const std::pair<RawEntry, const char*> cases[] = {
      {RawEntry{std::nullopt, Time(), Time(), {}, 0}, "no start time"},
      {RawEntry{std::nullopt, Time::FromUnix(300'000'000'000), Time(), {}, 0}, "time out of range"},
      {RawEntry{std::nullopt, start, start, {}, 0}, "end before start"},
      {RawEntry{std::nullopt, start, Time(), {std::string(kMaxTagBytes + 1, 't')}, 0},
       "a tag longer than 1048576 bytes"},
      {RawEntry{std::nullopt, start, Time(), {}, timeentries::TypeArchive},
       "a running entry (no end) cannot be in archive"},
      {RawEntry{std::nullopt,
                start,
                start.add(platform::Duration(1'000'000'000)),
                {},
                timeentries::TypeCurrent},
       "a finished entry cannot be in current"},
  };
  for (const auto& [raw, error] : cases) {
    SCOPED_TRACE(error);
    EXPECT_EQ(CheckedEntry(raw).err.message(), error);
  }
  // Exactly kMaxTagBytes is accepted, while the case above with one byte more is refused; together
  // they pin the limit from both sides.
  EXPECT_TRUE(
      CheckedEntry(RawEntry{std::nullopt, start, Time(), {std::string(kMaxTagBytes, 't')}, 0})
          .ok());
}

}  // namespace
}  // namespace kavo::tools

namespace kavo::tools {
namespace {

TEST(EntryJson, TheDirectTextIsTheLibrarysTextByteForByte) {
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::vector<std::vector<std::string>> tagLists = {
      {},
      {"work", "a b", "ü", "日本語", "🚀"},
      {controls, "quote \" backslash \\ slash / del \x7F"},
      {std::string("nul \0 inside", 12)},
      {"caf\xE9", "ok"},             // not UTF-8
      {"\xE2\x82", "\xED\xA0\x80"},  // cut short; a surrogate
  };
  const auto start = platform::ParseTimestamp("2024-03-05T09:00:00+05:30").value;
  const auto end = platform::ParseTimestamp("2024-03-05T10:00:00Z").value;
  // Six tag lists, two ends and three uuids make 36 entries. Among them are a bad uuid with good
  // tags and bad tags with a good uuid, since either alone must lead to the library's replacement.
  for (const std::vector<std::string>& tags : tagLists) {
    for (const platform::Time& e : {end, platform::Time()}) {
      for (const char* uuid : {"u1", "", "bad \xFF uuid"}) {
        const timeentries::TimeEntry entry(uuid, start, e,
                                           std::make_shared<timeentries::TagCollection>(tags));
        SCOPED_TRACE(entry.String());
        bool libraryReplaced = false;
        const std::string library =
            JsonText(EntryToJson(entry, timeentries::TypeRecent), &libraryReplaced);
        // The string starts with a bracket of its own, so overwriting it instead of appending
        // would show.
        std::string direct = "[";
        bool directReplaced = false;
        AppendEntryJson(direct, entry, timeentries::TypeRecent, &directReplaced);
        EXPECT_EQ(direct, "[" + library);
        EXPECT_EQ(directReplaced, libraryReplaced);
      }
    }
  }
}

}  // namespace
}  // namespace kavo::tools
