#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "store/kv/db.h"

namespace kavo::store::kv::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);
#ifdef KAVO_SOURCE_DIR
// A file of store/kv/testdata in the source tree. Inline: only test
// sources know KAVO_SOURCE_DIR.
inline std::string TestDataPath(const std::string& name) {
  return std::string(KAVO_SOURCE_DIR) + "/store/kv/testdata/" + name;
}
#endif

// Runs the structural checker on the current state of db in a read-only
// transaction.
platform::Error CheckDB(DB& db);

}  // namespace kavo::store::kv::testing

#define KV_EXPECT_OK(expr)                                   \
  do {                                                       \
    const ::kavo::platform::Error kv_err_ = (expr);          \
    EXPECT_TRUE(kv_err_.ok()) << #expr << ": " << kv_err_.message(); \
  } while (0)
#define KV_ASSERT_OK(expr)                                   \
  do {                                                       \
    const ::kavo::platform::Error kv_err_ = (expr);          \
    ASSERT_TRUE(kv_err_.ok()) << #expr << ": " << kv_err_.message(); \
  } while (0)
