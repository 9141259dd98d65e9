#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file_mapping.h"

namespace kavo::platform {

// Which file an open file is, whatever path named it: two names (a
// symbolic or a hard link, "a/../b") lead to one identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// A file opened for positioned reading and writing. The key/value store does
// all its IO through this seam, so tests can count, fail or tear its writes.
//
// Errors of the real implementation carry the operating system's reason.
// Read, write, truncate, full sync and close name the operation and the path
// first ("write /x/kavo.db: no space left on device"); TryLock and Sync give
// the reason alone.
//
// A File is used by one thread at a time. The destructor closes the file
// (releasing any lock with it) and ignores errors; call Close() to see them.
class File {
 public:
  virtual ~File() = default;

  // Reads up to buf.size() bytes starting at offset. Short only at the end
  // of the file; value is the number of bytes read (0 at or past the end).
  virtual Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) = 0;

  // Writes all of data at offset, extending the file when it reaches past
  // the end.
  virtual Error WriteAt(uint64_t offset, std::string_view data) = 0;

  // Flushes the file's data to stable storage (fdatasync).
  virtual Error Sync() = 0;

  // Flushes data and metadata, including a changed length (fsync).
  virtual Error FullSync() = 0;

  // Sets the file's length, cutting or zero-extending it.
  virtual Error Truncate(uint64_t length) = 0;

  // The file's current length in bytes.
  virtual Result<uint64_t> Size() = 0;

  // The file's device and inode.
  virtual Result<FileIdentity> Identity() = 0;

  // Tries once, without blocking, to take an advisory lock of the whole
  // file: exclusive, or shared when exclusive is false. value is true when
  // taken, false when another open file holds a conflicting lock; any other
  // failure is an error.
  virtual Result<bool> TryLock(bool exclusive) = 0;

  // Releases the lock taken by TryLock.
  virtual Error Unlock() = 0;

  // Closes the file. Every later call fails.
  virtual Error Close() = 0;

  // Whether `path` still names this open file (same device and inode). A
  // file can be renamed over while a process waits for its lock (a
  // compaction replaces a database file so); the waiter must then open the
  // path again. Files that cannot be replaced so answer true.
  virtual Result<bool> NamedBy(const std::string& path) {
    (void)path;
    return Result<bool>{true, {}};
  }

  // The offset of the first byte at or after `offset` that may hold data:
  // a sparse file's holes read as zeros and can be passed over. The file's
  // length when only a hole follows. The default (files that cannot tell)
  // is `offset` itself.
  virtual Result<uint64_t> NextData(uint64_t offset) { return Result<uint64_t>{offset, {}}; }

  // Sets the file's permission bits to exactly mode (the umask does not
  // apply). Files that only serve the store need not support it: the
  // default fails with "chmod: operation not supported".
  virtual Error SetMode(uint32_t mode);

  // Bytes [offset, offset + length) of the file through a read-only shared
  // mapping, populated in one call, for a reader that copies many small
  // pieces out of them (FileMapping). offset is a multiple of the system's
  // page size, and the range lies inside the file as the caller last knew
  // its length. Null where the bytes cannot be had so (a kernel without
  // MADV_POPULATE_READ, a failed mapping, a file not of the operating
  // system, as the default): the caller then reads with ReadAt, which
  // gives every answer a mapping would.
  virtual std::unique_ptr<FileMapping> MapForReading(uint64_t offset, size_t length);
};

// Opens files, and makes, renames and removes whole ones. Implementations
// must be usable from one thread at a time.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens path for reading and writing, creating it with the permission
  // bits mode (less the process's umask) when it does not exist. Never
  // truncates. On failure value is null and err names "open" and the path.
  // The operating system's files refuse a path that is a symbolic link of
  // another user's or one in a sticky shared directory (FollowOwnLinks).
  virtual Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) = 0;

  // Opens an existing file for reading only: never creates one, and every
  // write through it fails. File systems that only serve kavo's own
  // read-write opens need not support it: the default fails with
  // "open <path>: operation not supported".
  virtual Result<std::unique_ptr<File>> OpenReadOnly(const std::string& path);

  // The memory page size of the system, in bytes (4096 on x86-64 Linux).
  virtual size_t PageSize() const = 0;

  // What replacing a whole file needs (see ReplaceFile). File systems that
  // only serve the store need not support these: the defaults fail with
  // "<op> <path>: operation not supported".

  // Creates path as a new, empty file open for reading and writing, with
  // the permission bits mode less the umask. Fails when anything, a
  // symbolic link included, is at path already (O_EXCL | O_NOFOLLOW).
  virtual Result<std::unique_ptr<File>> Create(const std::string& path, uint32_t mode);

  // Renames from to `to` in one step: `to`, if it exists, names the old
  // file or the new one at every moment, never nothing. Errors name `to`.
  virtual Error Rename(const std::string& from, const std::string& to);

  // Renames from to `to` in one step that fails when anything, a symbolic
  // link included, is at `to`, which is then left as it was: that error's
  // kind is kBusy. Errors name `to`.
  virtual Error RenameNoReplace(const std::string& from, const std::string& to);

  // Removes the file at path.
  virtual Error Remove(const std::string& path);

  // Flushes the directory's entries (files created or renamed in it) to
  // stable storage.
  virtual Error SyncDirectory(const std::string& dir);
};

// The operating system's files (open, pread, pwrite, fdatasync, fsync,
// ftruncate, fstat, flock, fchmod, rename, unlink). The returned object
// lives for the whole process.
FileSystem* PosixFileSystem();

// A new file of the operating system's in the directory `dir` that has no
// name, readable and writable by this process alone (mode 0600) and gone
// when closed: scratch space no other user can open, plant or find
// (O_TMPFILE; where the file system lacks it, a random O_EXCL | O_NOFOLLOW
// name removed at once). Errors name "open" and `dir`.
[[nodiscard]] Result<std::unique_ptr<File>> OpenUnnamedFile(const std::string& dir);

}  // namespace kavo::platform
