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
  uint64_t pages = 0;           // below the high-water mark, meta pages included
  uint64_t freelist_pages = 0;  // the run the freelist is written in
  uint32_t page_size = 0;
  uint64_t buckets = 0;  // nested buckets, inline ones included
  uint64_t inline_buckets = 0;
};
platform::Error CheckConsistency(Tx& tx, CheckStats* stats = nullptr);

// Checks the meta pages themselves, which the state that CheckConsistency
// walks does not show: each slot holds a valid record (header, magic,
// version, checksum) of its own parity and the file's page size, and the
// record not in use is of an older transaction, the one a torn commit falls
// back on. A damaged record is reported as "database damaged: meta page N:
// <why>; the file is read from meta page M (transaction T)".
platform::Error CheckMetaPages(Tx& tx);

}  // namespace kavo::store::kv
