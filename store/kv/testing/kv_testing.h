#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/testing/temp_dir.h"
#include "store/kv/check.h"
#include "store/kv/db.h"

namespace kavo::store::kv::testing {

using platform::testing::TempDir;

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);
#ifdef KAVO_SOURCE_DIR
// A file of store/kv/testdata in the source tree. Inline: only test
// sources know KAVO_SOURCE_DIR.
inline std::string TestDataPath(const std::string& name) {
  return std::string(KAVO_SOURCE_DIR) + "/store/kv/testdata/" + name;
}
#endif

// A bucket's whole contents, for comparing a file with a model.
struct Tree {
  std::map<std::string, std::string> values;
  std::map<std::string, Tree> buckets;
  bool operator==(const Tree&) const = default;
};

// Reads everything the current state of db holds (the root bucket's
// nested buckets are the tree's buckets).
platform::Result<Tree> Dump(DB& db);
// A short description of the first difference, or "" when equal.
std::string Diff(const Tree& want, const Tree& got, const std::string& path = "");

// Runs the structural checker on the current state of db in a read-only
// transaction.
platform::Error CheckDB(DB& db, CheckStats* stats = nullptr);

// Where things lie in the bytes of a database file, for tests that damage
// one on purpose. The current state is the meta record with the greater
// transaction id; page size is the one it records.
// The byte offset of the value of key in the leaf page id; ADD_FAILURE and
// 0 when the page holds no such key.
size_t ValueOffset(const std::string& file, uint64_t id, std::string_view key);
// The root page of the bucket at path (top-level bucket first), 0 for an
// inline one. REQUIRES: every bucket of path but the last has a page of its
// own that is a leaf.
uint64_t BucketPage(const std::string& file, const std::vector<std::string>& path);

}  // namespace kavo::store::kv::testing

namespace kavo::store::kv::testing {
inline ::testing::AssertionResult IsOk(const char* expr, const platform::Error& err) {
  if (err.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expr << ": " << err.message();
}
}  // namespace kavo::store::kv::testing

#define KV_EXPECT_OK(expr) EXPECT_PRED_FORMAT1(::kavo::store::kv::testing::IsOk, (expr))
#define KV_ASSERT_OK(expr) ASSERT_PRED_FORMAT1(::kavo::store::kv::testing::IsOk, (expr))
