#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/kv/db.h"
#include "store/kv/testing/kv_testing.h"

namespace kavo::store::testing {

using kv::testing::ReadFileBytes;
using kv::testing::TempDir;

// Every database file a test leaves must pass the store's structural check.
inline void ExpectSoundStoreFile(const std::string& path) {
  auto opened = kv::DB::Open(path, 0600);
  ASSERT_TRUE(opened.ok()) << path << ": " << opened.err.message();
  const platform::Error check = kv::testing::CheckDB(*opened.value);
  EXPECT_TRUE(check.ok()) << path << ": " << check.message();
  EXPECT_TRUE(opened.value->Close().ok()) << path;
}

}  // namespace kavo::store::testing
