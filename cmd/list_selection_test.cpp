#include "cmd/list_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "platform/pattern.h"
#include "timeentries/model.h"

namespace kavo::cmd {
namespace {

using testing::Local;
using testing::StampOrEmpty;
using timeentries::TypeArchive;
using timeentries::TypeNoArchive;

// Tuesday 1 October 2024, 14:00 in Berlin at summer time (+02:00): the
// week began in September, and 1 January had another offset.
TEST(PullListSelection, ReadsEachWordFromLeftToRight) {
  testing::PinZone("Europe/Berlin");
  const std::vector<platform::Pattern> formats = platform::CompileAcceptedFormats();
  const platform::Time now = Local(2024, 10, 1, 14, 0);

  struct Case {
    std::vector<std::string> args;
    const char* beg;  // timestamp text; "" for the zero point in time
    const char* end;
    int loadType = TypeNoArchive;
    bool useDefaultFilter = false;
    bool showIds = false;
    std::vector<std::string> tags = {};
  };
  const Case cases[] = {
      {{}, "", "", TypeNoArchive, true},
      {{":ids"}, "", "", TypeNoArchive, true, true},
      {{"+work", "+home"}, "", "", TypeNoArchive, true, false, {"work", "home"}},
      {{":day"}, "2024-10-01T00:00:00+02:00", "2024-10-01T23:59:00+02:00"},
      {{":week"}, "2024-09-29T00:00:00+02:00", ""},
      {{":month"}, "2024-10-01T00:00:00+02:00", ""},
      // Read as typed times, so at today's offset.
      {{":year"}, "2024-01-01T00:00:00+02:00", "2024-12-31T23:59:00+02:00"},
      // Keywords are exact and lower case; other ones are ignored.
      {{":Day"}, "", "", TypeNoArchive, true},
      {{":fortnight", "9:00"}, "", "", TypeNoArchive, true},
      {{"9:00-12:00"}, "2024-10-01T09:00:00+02:00", "2024-10-01T12:00:00+02:00"},
      {{"9:00-"}, "2024-10-01T09:00:00+02:00", ""},
      {{"-12:00"}, "", "2024-10-01T12:00:00+02:00"},
      {{"9:00-10:00-nonsense"}, "2024-10-01T09:00:00+02:00", "2024-10-01T10:00:00+02:00"},
      {{"20240901-20240915"}, "2024-09-01T00:00:00+02:00", "2024-09-15T00:00:00+02:00"},
      // A dropped range and "-" alone switch the default filter off but
      // leave the period as it was.
      {{"2024-09-01"}, "", ""},
      {{"9:00-nonsense"}, "", ""},
      {{"8:00-9:00", "-"}, "2024-10-01T08:00:00+02:00", "2024-10-01T09:00:00+02:00"},
      {{"8:00-9:00", "10:00-11:00"}, "2024-10-01T10:00:00+02:00", "2024-10-01T11:00:00+02:00"},
      {{":day", "-12:00"}, "", "2024-10-01T12:00:00+02:00"},
      {{"9:00-", ":week"}, "2024-09-29T00:00:00+02:00", ""},
      {{"arch"}, "", "", TypeArchive},
      {{"archive", ":year", "+work"},
       "2024-01-01T00:00:00+02:00",
       "2024-12-31T23:59:00+02:00",
       TypeArchive,
       false,
       false,
       {"work"}},
      {{"8:00-9:00", "archive"},
       "2024-10-01T08:00:00+02:00",
       "2024-10-01T09:00:00+02:00",
       TypeArchive},
      // With a "-" it is a range, and this one is dropped.
      {{"arch-9:00"}, "", ""},
      {{"ARCH"}, "", "", TypeNoArchive, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ListSelection got = pullListSelection(formats, now, c.args);
    EXPECT_EQ(StampOrEmpty(got.beg), c.beg);
    EXPECT_EQ(StampOrEmpty(got.end), c.end);
    EXPECT_EQ(got.loadType, c.loadType);
    EXPECT_EQ(got.useDefaultFilter, c.useDefaultFilter);
    EXPECT_EQ(got.showIds, c.showIds);
    EXPECT_EQ(got.tags, c.tags);
    // Listings whose period has a first point in time read from there on.
    EXPECT_EQ(StampOrEmpty(startBound(got).value_or(platform::Time())), c.beg);
  }
}

}  // namespace
}  // namespace kavo::cmd
