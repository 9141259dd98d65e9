/*
 * Makes a uniquely named directory for a test and deletes it with its contents on destruction.
 */
#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kavo::platform::testing {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavo-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so templ names the real directory only after success.
  if (mkdtemp(templ.data()) != nullptr) {
    path_ = templ;
  } else {
    ADD_FAILURE() << "mkdtemp " << templ << " failed";
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // best effort
}

}  // namespace kavo::platform::testing
