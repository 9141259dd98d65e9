#include "cmd/add_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/helpers_testing.h"
#include "platform/pattern.h"

namespace kavo::cmd {
namespace {

using testing::Local;
using testing::StampOrEmpty;

TEST(PullAddArgs, TheLastReadableRangeGivesTheSpan) {
  testing::PinZone("Europe/Berlin");
  const std::vector<platform::Pattern> formats = platform::CompileAcceptedFormats();
  const platform::Time now = Local(2024, 3, 5, 14, 0);

  struct Case {
    std::vector<std::string> args;
    const char* beg;  // timestamp text; "" for the zero point in time
    const char* end;
    std::vector<std::string> tags = {};
  };
  const char* kNow = "2024-03-05T14:00:00+01:00";
  const Case cases[] = {
      {{"9:00-10:30", "+work"}, "2024-03-05T09:00:00+01:00", "2024-03-05T10:30:00+01:00", {"work"}},
      {{"+a", "9:00-10:00", "+a"},
       "2024-03-05T09:00:00+01:00",
       "2024-03-05T10:00:00+01:00",
       {"a", "a"}},
      {{"20240301 0900-20240301 1000"}, "2024-03-01T09:00:00+01:00", "2024-03-01T10:00:00+01:00"},
      {{"9:00-10:00-nonsense"}, "2024-03-05T09:00:00+01:00", "2024-03-05T10:00:00+01:00"},
      // A missing end is now; a missing beginning stays zero.
      {{"9:00-"}, "2024-03-05T09:00:00+01:00", kNow},
      {{"-10:30"}, "", "2024-03-05T10:30:00+01:00"},
      {{}, "", kNow},
      {{"9:00"}, "", kNow},
      {{"9:00", "-", "+x"}, "", kNow, {"x"}},
      // The reader does not judge the order; CreateTimeEntry does.
      {{"10:30-9:00"}, "2024-03-05T10:30:00+01:00", "2024-03-05T09:00:00+01:00"},
      // A later range replaces an earlier one unless it is unreadable or
      // only "-".
      {{"8:00-9:00", "10:00-11:00"}, "2024-03-05T10:00:00+01:00", "2024-03-05T11:00:00+01:00"},
      {{"8:00-9:00", "-10:30"}, "", "2024-03-05T10:30:00+01:00"},
      {{"9:00-nonsense", "10:00-11:00"}, "2024-03-05T10:00:00+01:00", "2024-03-05T11:00:00+01:00"},
      {{"10:00-11:00", "9:00-nonsense", "-"},
       "2024-03-05T10:00:00+01:00",
       "2024-03-05T11:00:00+01:00"},
      // The "-" of a date splits it, and "-tag" is no tag here.
      {{"2024-03-05"}, "", kNow},
      {{"-work"}, "", kNow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const AddArgs got = pullAddArgs(formats, now, c.args);
    EXPECT_EQ(StampOrEmpty(got.beg), c.beg);
    EXPECT_EQ(StampOrEmpty(got.end), c.end);
    EXPECT_EQ(got.tags, c.tags);
  }
}

}  // namespace
}  // namespace kavo::cmd
