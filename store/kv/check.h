#pragma once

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
platform::Error CheckConsistency(Tx& tx);

}  // namespace kavo::store::kv
