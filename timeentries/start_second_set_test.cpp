#include "timeentries/start_second_set.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kavo::timeentries {
namespace {

// Batches of every size, in any order, merged as they come: the set holds
// exactly what was added, whatever runs it keeps.
TEST(StartSecondSetTest, HoldsExactlyWhatWasAdded) {
  StartSecondSet set;
  std::set<int64_t> model;
  uint64_t state = 1'000'000;
  for (size_t batch : {1u, 2000u, 1u, 7u, 2000u, 2000u, 3u, 2000u, 0u, 500u}) {
    std::vector<int64_t> values;
    for (size_t i = 0; i < batch; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;  // scattered values
      const int64_t next = static_cast<int64_t>(state % 1'000'000'007ull);
      if (model.insert(next).second) values.push_back(next);
    }
    set.add(values);
    EXPECT_EQ(set.size(), model.size());
  }
  for (int64_t v : model) EXPECT_TRUE(set.contains(v)) << v;
  for (int64_t v : {int64_t{-1}, int64_t{0}, int64_t{1'000'000'007}}) EXPECT_FALSE(set.contains(v));
}

}  // namespace
}  // namespace kavo::timeentries
