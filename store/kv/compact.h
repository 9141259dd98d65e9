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
// a scratch file beside it (path + ".compact-<pid>.<random>", made with
// O_EXCL | O_NOFOLLOW; ones a dead compaction of this user's left are
// removed first), synced, opened again and checked, and compared with the
// old one element by element; only then is the old file linked as
// path + ".bak" (keep_backup: through a scratch name renamed over it, so a
// link planted there is replaced, never followed; one of another user's is
// refused) and the new one renamed over path, and the directory synced. A process killed at any
// moment leaves path naming the old file or the new one, whole; the lock's waiters find the new
// file (DB::Open opens again when the path was renamed over while it waited). A path that is a
// symbolic link of the user's own compacts the file it leads to (the copy, the backup and the
// rename are beside that file); a link of another user's, or one in a sticky shared directory, is
// refused (platform::FollowOwnLinks), and so is a file of another user's ("refusing to replace
// <path>: it belongs to another user"). Fails without writing when path is missing or empty.
platform::Result<CompactResult> CompactFile(const std::string& path,
                                            const CompactOptions& options = {});

}  // namespace kavo::store::kv
