#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/file.h"

namespace kavo::store::kv {

struct CompactOptions {
  // Keeps the old file as path + ".bak" (replacing an earlier one).
  bool keep_backup = true;
  // Where the files come from; null means platform::PosixFileSystem().
  // Renaming and linking always use the operating system's names.
  platform::FileSystem* fs = nullptr;
};

struct CompactResult {
  uint64_t old_size = 0;  // bytes
  uint64_t new_size = 0;
  uint64_t pages = 0;  // pages in use by the new file, meta pages included
};

// Rewrites the database file at path as a new file holding exactly the
// same buckets, keys and values (and bucket sequences) with no free pages:
// every node packed as full as a page allows, buckets inline where the
// store's inline rule has them, a freelist of no ids, a length of exactly
// its pages. The old file's page size and permission bits are kept.
//
// All of it happens under the old file's exclusive lock, as a kavo command
// takes it: the old file must pass the structural check (else nothing is
// written and the check's error is returned); the new file is written to
// path + ".compact", synced, opened again and checked, and compared with
// the old one element by element; only then is the old file linked as
// path + ".bak" (keep_backup) and the new one renamed over path, and the
// directory synced. A process killed at any moment leaves path naming the
// old file or the new one, whole; the lock's waiters find the new file
// (DB::Open opens again when the path was renamed over while it waited).
// A path that is a symbolic link compacts the file it leads to (the copy,
// the backup and the rename are beside that file). Fails without writing
// when path is missing or empty.
platform::Result<CompactResult> CompactFile(const std::string& path,
                                            const CompactOptions& options = {});

}  // namespace kavo::store::kv
