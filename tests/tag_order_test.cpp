// Entries with more than ten tags keep the order of their tags when a
// command reads them back and saves them again. The clock stands at
// Tuesday 2024-03-05 14:00:00 in Europe/Berlin (+01:00).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_fixture.h"
#include "timeentries/model.h"

namespace kavo::testing {
namespace {

using timeentries::TypeCurrent;
using timeentries::TypeRecent;

class TagOrderTest : public KavoE2E {};

TEST_F(TagOrderTest, TwelveTagsKeepTheirOrderThroughModifyAndContinue) {
  std::vector<std::string> add{"add", "9:00-10:00"};
  std::string tags;  // "a b ... l "
  for (char c = 'a'; c <= 'l'; ++c) {
    add.push_back(std::string("+") + c);
    tags += std::string(1, c) + " ";
  }
  runOk(add);
  EXPECT_EQ(run({"mod", "@0", "+m"}),
            (Outcome{0, "Modified Timer:\n  09:00 - 10:00 [ " + tags + "m ]\n"}));
  EXPECT_EQ(stored(TypeRecent),
            Lines{"2024-03-05T09:00:00+01:00 - 2024-03-05T10:00:00+01:00 [ " + tags + "m ]"});
  EXPECT_EQ(run({"cont", "11:00"}), (Outcome{0, "Started: 11:00 - **:** [ " + tags + "m ]\n"}));
  EXPECT_EQ(stored(TypeCurrent), Lines{"2024-03-05T11:00:00+01:00 [ " + tags + "m ] Running"});
  EXPECT_EQ(run({"tags"}).out, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\n");
}

}  // namespace
}  // namespace kavo::testing
