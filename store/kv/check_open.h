#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "store/kv/db.h"

namespace kavo::store::kv {

// A database file opened read-only for checking and salvage: a shared
// lock, so no kavo command changes it meanwhile, and never created.
struct CheckedOpen {
  // Set when the current freelist cannot be read. A read-only handle needs
  // nothing of it, so the file is opened all the same, as if its freelist
  // listed no page; every reachable page can still be read.
  std::optional<Error> freelist_error;
  std::unique_ptr<platform::FileSystem> fs;  // what db reads through; outlives it
  std::unique_ptr<DB> db;                    // declared last: closed first
};

// Opens path so. Errors: "no such file" when nothing is there, and those
// of DB::Open other than a freelist that cannot be read.
[[nodiscard]] Result<std::unique_ptr<CheckedOpen>> OpenForCheck(const std::string& path);

}  // namespace kavo::store::kv
