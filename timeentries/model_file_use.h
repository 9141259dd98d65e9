#pragma once

#include <optional>

#include "platform/error.h"
#include "store/db.h"
#include "timeentries/model.h"

namespace kavo::timeentries {

// One use of a category's database file, held for the guard's lifetime:
// openDBType on construction, closeDBType on every way out. While any use
// of a file is held the file stays open and locked, so the store calls
// made under it run without another process in between. A failed open
// holds nothing; db() is then null and err() says why.
class FileUse {
 public:
  FileUse(KavoDB& kdb, int category) : kdb_(kdb), category_(category) {
    auto opened = kdb.openDBType(category);
    db_ = opened.value;
    err_ = opened.err;
  }
  ~FileUse() {
    // A close error after the work is done changes nothing the caller
    // could act on; every write has been committed by then.
    if (db_ != nullptr) (void)kdb_.closeDBType(category_);
  }
  FileUse(const FileUse&) = delete;
  FileUse& operator=(const FileUse&) = delete;

  store::DB* db() const { return db_; }
  const Error& err() const { return err_; }
  bool ok() const { return db_ != nullptr; }

 private:
  KavoDB& kdb_;
  int category_;
  store::DB* db_ = nullptr;
  Error err_;
};

// The uses a walk over AllTypes needs, held for the guard's lifetime: the
// main file from the start, the archive from when the walk reaches it, so
// the archive is locked only when needed and always after the main file,
// as everywhere both are held. Call reach() with each category before
// working on it.
class WalkFileUse {
 public:
  explicit WalkFileUse(KavoDB& kdb) : kdb_(kdb), main_(kdb, TypeCurrent) {}

  void reach(int category) {
    if (category == TypeArchive && !archive_) archive_.emplace(kdb_, TypeArchive);
  }

 private:
  KavoDB& kdb_;
  FileUse main_;
  std::optional<FileUse> archive_;
};

}  // namespace kavo::timeentries
