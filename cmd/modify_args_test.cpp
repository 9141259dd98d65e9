/*
 * Checks pullModifyArgs against a table of argument lists, with the zone and the current time
 * fixed so that typed clock times have one known result. A row gives either the expected error
 * text or the expected reference, tags and times. Times are compared as timestamp text, which
 * covers the zone offset too.
 */
#include "cmd/modify_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "platform/pattern.h"

namespace kavo::cmd {
namespace {

using testing::Local;

// The qualified call matters: a plain StampOrEmpty(*t) would turn the Time back into an optional
// and call this function again without end.
std::string StampOrEmpty(const std::optional<platform::Time>& t) {
  return t ? testing::StampOrEmpty(*t) : "";
}

TEST(PullModifyArgs, ReadsTagsReferenceAndTimesOrNamesTheFirstBadTime) {
  testing::PinZone("Europe/Berlin");
  const std::vector<platform::Pattern> formats = platform::CompileAcceptedFormats();
  // Clock times without a date take this day, and Berlin is still on winter time: "end:17:00"
  // gives 2024-03-05T17:00:00+01:00.
  const platform::Time now = Local(2024, 3, 5, 14, 0);

  struct Case {
    std::vector<std::string> args;
    const char* error;  // nullptr when the arguments read
    const char* reference = "0";
    std::vector<std::string> addTags = {};
    std::vector<std::string> removeTags = {};
    const char* newStart = "";  // timestamp text; "" when not given
    const char* newEnd = "";
  };
  // With "end:9:00", "start:bad", "end:bad", the first word reads well, the second fails, and the
  // third is never reached, so the error names start.
  const Case cases[] = {
      {{}, nullptr},
      {{"+review"}, nullptr, "0", {"review"}},
      {{"@3", "-meeting", "+call"}, nullptr, "3", {"call"}, {"meeting"}},
      // "+" is taken first, so "+-b" adds "-b"; "-+c" removes "+c".
      {{"+-b", "-+c", "--a"}, nullptr, "0", {"-b"}, {"+c", "-a"}},
      // The last reference wins and is kept as typed.
      {{"@1", "@2"}, nullptr, "2"},
      {{"@x"}, nullptr, "x"},
      {{"@"}, nullptr, ""},
      {{"end:17:00"}, nullptr, "0", {}, {}, "", "2024-03-05T17:00:00+01:00"},
      // Times after "start:" and "end:" are not split at "-".
      {{"end:2024-03-04 17:00"}, nullptr, "0", {}, {}, "", "2024-03-04T17:00:00+01:00"},
      {{"end:16:00", "@4", "end:17:00", "start:9:00"},
       nullptr,
       "4",
       {},
       {},
       "2024-03-05T09:00:00+01:00",
       "2024-03-05T17:00:00+01:00"},
      // Words of no kind are ignored, letter case counts.
      {{"9:00", "Start:nonsense", "stop"}, nullptr},
      {{"end:nonsense"}, "Unable to parse end time: nonsense"},
      {{"end:"}, "Unable to parse end time: "},
      {{"@x", "+t", "start:25:00"}, "Unable to parse start time: 25:00"},
      {{"end:bad", "start:bad"}, "Unable to parse end time: bad"},
      {{"end:9:00", "start:bad", "end:bad"}, "Unable to parse start time: bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const platform::Result<ModifyArgs> got = pullModifyArgs(formats, now, c.args);
    if (c.error != nullptr) {
      EXPECT_FALSE(got.ok());
      EXPECT_EQ(got.err.message(), c.error);
      // An error row leaves the other fields at their defaults, so they must not be compared.
      continue;
    }
    // ASSERT rather than EXPECT, so that an unexpected error ends the test here and prints its
    // message before the value is looked at.
    ASSERT_TRUE(got.ok()) << got.err.message();
    EXPECT_EQ(got.value.reference, c.reference);
    EXPECT_EQ(got.value.addTags, c.addTags);
    EXPECT_EQ(got.value.removeTags, c.removeTags);
    EXPECT_EQ(StampOrEmpty(got.value.newStart), c.newStart);
    EXPECT_EQ(StampOrEmpty(got.value.newEnd), c.newEnd);
  }
}

}  // namespace
}  // namespace kavo::cmd
