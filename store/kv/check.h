#pragma once

#include <cstdint>

#include "platform/error.h"

namespace kavo::store::kv {

class Tx;

// Walks the whole state a transaction sees and checks the file's structure:
// every page id from 2 below the high-water mark is reached from the meta
// record exactly once or is free, never both; keys ascend within every node
// and across siblings; every element lies inside its page run; nested
// bucket values have the stated length (16 bytes, or an inline page image
// of exactly its size). Returns the first fault found, as
// "database damaged: ...". Reads every page: for tests and the fuzz target.
// REQUIRES: tx has not changed anything.
struct CheckStats {
  uint64_t branch_pages = 0;   // branch runs reached
  uint64_t leaf_pages = 0;     // leaf runs reached
  uint64_t overflow_runs = 0;  // runs of more than one page
  uint64_t free_pages = 0;
  uint64_t buckets = 0;  // nested buckets, inline ones included
  uint64_t inline_buckets = 0;
};
platform::Error CheckConsistency(Tx& tx, CheckStats* stats = nullptr);

}  // namespace kavo::store::kv
