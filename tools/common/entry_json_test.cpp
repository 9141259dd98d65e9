#include "tools/common/entry_json.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/timestamp.h"
#include "timeentries/model.h"

namespace kavo::tools {
namespace {

using timeentries::TagCollection;
using timeentries::TimeEntry;

TEST(EntryJson, KeepsOffsetsTagOrderAndNullEndOfARunningEntry) {
  const auto start = platform::ParseTimestamp("2024-03-05T09:00:00+05:30");
  const auto end = platform::ParseTimestamp("2024-03-05T10:00:00Z");
  ASSERT_TRUE(start.ok() && end.ok());
  auto tags = std::make_shared<TagCollection>(std::vector<std::string>{"b", "a b", "ü"});
  const TimeEntry finished("u1", start.value, end.value, tags);
  EXPECT_EQ(EntryToJson(finished, timeentries::TypeRecent).dump(),
            R"({"uuid":"u1","start":"2024-03-05T09:00:00+05:30","end":"2024-03-05T10:00:00Z",)"
            R"("tags":["b","a b","ü"],"category":"recent"})");

  const TimeEntry running("u2", start.value, platform::Time(), nullptr);
  EXPECT_EQ(EntryToJson(running, timeentries::TypeCurrent).dump(),
            R"({"uuid":"u2","start":"2024-03-05T09:00:00+05:30","end":null,)"
            R"("tags":[],"category":"current"})");
}

}  // namespace
}  // namespace kavo::tools
