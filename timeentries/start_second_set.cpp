/*
 * Keeps values in sorted runs that are searched one by one and merged as batches arrive; size()
 * sums the runs, which is right only while no value is added twice.
 */
#include "timeentries/start_second_set.h"

#include <algorithm>
#include <iterator>

namespace kavo::timeentries {

bool StartSecondSet::contains(int64_t seconds) const {
  for (const std::vector<int64_t>& run : runs_) {
    if (std::binary_search(run.begin(), run.end(), seconds)) return true;
  }
  return false;
}

void StartSecondSet::add(std::vector<int64_t> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  runs_.push_back(std::move(values));
  // Merging can cascade: with runs of 10 and 4, adding 3 values gives 7 (4 <= 6), then 17 (10 <=
  // 14).
  while (runs_.size() >= 2 && runs_[runs_.size() - 2].size() <= 2 * runs_.back().size()) {
    std::vector<int64_t>& older = runs_[runs_.size() - 2];
    std::vector<int64_t> merged;
    merged.reserve(older.size() + runs_.back().size());
    std::merge(older.begin(), older.end(), runs_.back().begin(), runs_.back().end(),
               std::back_inserter(merged));
    runs_.pop_back();
    runs_.back() = std::move(merged);
  }
}

size_t StartSecondSet::size() const {
  size_t n = 0;
  for (const std::vector<int64_t>& run : runs_) n += run.size();
  return n;
}

}  // namespace kavo::timeentries
