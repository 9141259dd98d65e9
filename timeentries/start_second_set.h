#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavo::timeentries {

// A set of start seconds at 8 bytes each, for imports of any size: sorted
// runs, each kept at more than twice the size of the one after it, so that
// adding n values costs O(n log n) in all and a lookup O(log^2 n).
class StartSecondSet {
 public:
  bool contains(int64_t seconds) const;
  // Adds values none of which is in the set yet, in any order.
  void add(std::vector<int64_t> values);
  size_t size() const;

 private:
  std::vector<std::vector<int64_t>> runs_;
};

}  // namespace kavo::timeentries
