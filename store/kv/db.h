#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "store/kv/meta.h"

namespace kavo::store::kv {

using platform::Error;
using platform::Result;

class Tx;
struct PageBuffer;

// How a database file is opened. The defaults are what kavo uses: the
// operating system's files, read-write, no time limit for the lock, data
// syncs on.
struct Options {
  // Where files come from; null means platform::PosixFileSystem().
  // "*fs" must outlive the DB.
  platform::FileSystem* fs = nullptr;

  // Page size for a file created by this open; 0 means fs->PageSize().
  // A power of two from 1024 to 65536. An existing file is always read
  // with the page size it records.
  uint32_t page_size = 0;

  // Opens the file for reading only (FileSystem::OpenReadOnly: never
  // created, never written, an empty file refused as damaged), takes a
  // shared lock and refuses read-write transactions. kavo never opens
  // read-only; the companions that only read do.
  bool read_only = false;

  // Skips the data syncs of commits (never the full sync after a length
  // change). Only for tests that do not care about durability.
  bool no_sync = false;

  // A read-only transaction reads this many byte ranges with pread and
  // the rest through populated mapped windows of the file (PageReader), so
  // that one reading a few pages maps nothing. 0 maps from the first read.
  uint64_t map_after_reads = 64;

  // Receives the one line the store logs: a failed release of the lock on
  // close. Null means standard error.
  std::function<void(std::string_view line)> log;
};

// What a process says while it waits for another's lock on a database
// file, shared or exclusive: `notice` is called once per wait, with the
// file's path, when the wait has lasted `after`; the wait then goes on as
// before. kavo itself sets none and waits in silence; the companion
// programs name the file on standard error. Null: silence again.
void SetLockWaitNotice(std::function<void(const std::string& path)> notice,
                       std::chrono::milliseconds after = std::chrono::seconds(1));

// An open database file of the key/value store: a single-file,
// copy-on-write B+tree with nested buckets. The layout is described in
// doc/file_format.md.
//
// Opening takes an exclusive flock of the file that is held until Close():
// a second open of the same file, from this or another process, waits for
// it, retrying every 50 ms without limit.
//
// One thread at a time. At most one read-write transaction is open at a
// time; read-only transactions see the state of their beginning.
class DB {
 public:
  // Opens (creating with permission bits mode, less the umask, when
  // missing) and locks the file at path. An empty file gets the initial
  // four pages, written in one write and data-synced. Errors:
  //   the file system's open/lock/read/write/sync error;
  //   "file size too small"   a non-empty file shorter than two pages;
  //   "invalid database", "version mismatch", "checksum error"
  //                           both meta records invalid (page 0's reason);
  //   "mmap too large"        a file of 2^48 bytes or more;
  //   a text starting "database damaged:" for other damage found on the
  //   way (freelist naming page 0 or 1 or a page twice, ...).
  // The damage above carries the damaged code, the file system's errors
  // theirs (I/O, or not found).
  // On failure the file is unlocked and closed again and value is null.
  static Result<std::unique_ptr<DB>> Open(const std::string& path, uint32_t mode,
                                          const Options& options = {});

  // The same for a file the caller has opened through options.fs already
  // (and not locked) from `path` with `mode`.
  static Result<std::unique_ptr<DB>> Open(std::unique_ptr<platform::File> file,
                                          const std::string& path, uint32_t mode,
                                          const Options& options = {});

  // The device and inode of the file held; after a reopen in Open this is
  // the file the path names, not the one first given.
  [[nodiscard]] Result<platform::FileIdentity> Identity();

  // Closes the file if still open; errors are dropped.
  ~DB();
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;

  // Rolls back any transaction still open, releases the lock and closes the
  // file. A failed release is logged (Options::log) and closing goes on; a
  // failed close returns "db file close: " followed by the reason. Closing a
  // closed DB does nothing.
  Error Close();

  // Begins a transaction. The Tx must be ended (Commit/Rollback, or
  // destroyed) before another read-write one is begun and before Close().
  // Errors: "database not open"; "database is in read-only mode" for a
  // writable one on a read-only handle; "database damaged: ..." when the
  // last commit failed after its meta page may have reached the file and
  // the file can no longer be read back.
  Result<std::unique_ptr<Tx>> Begin(bool writable);

  // Runs fn in a read-write transaction. When the transaction met a read
  // error (Tx::read_error()), it is rolled back and that error returned,
  // whatever fn returned; when fn returns an error, it is rolled back and
  // that error returned; otherwise it is committed and the commit's error,
  // if any, returned. fn must not call Commit() itself (it gets "managed tx
  // commit not allowed").
  Error Update(const std::function<Error(Tx&)>& fn);

  // Runs fn in a read-only transaction, always rolled back; returns the
  // transaction's read error (Tx::read_error()) when it met one, whatever fn
  // returned, else fn's error.
  Error View(const std::function<Error(Tx&)>& fn);

  const std::string& path() const { return path_; }
  bool is_open() const { return file_ != nullptr; }
  // The page size P the file is read and written with.
  uint32_t page_size() const { return page_size_; }

 private:
  friend class Tx;
  friend class Checker;
  friend class PageScan;

  DB(std::string path, const Options& options);
  // Locks file_, opening the path again while what it locked is no longer
  // the file the path names (a compaction renamed a new one over it), then
  // reads its state (making a new file's first pages).
  Error lockAndLoad(uint32_t mode);
  // Takes the lock, waiting while another holder has it.
  Error lockFile();
  Error initNewFile();
  // Reads the meta records and the freelist; probe holds the file's first
  // bytes when they were read already.
  Error loadState(const std::string* probe = nullptr);
  // The valid meta record of the greater transaction id.
  Result<Meta> readCurrentMeta(const std::string* probe);
  // Reads the freelist run of `m` into `run`; its length in pages.
  Result<uint64_t> readFreelistRun(const Meta& m, PageBuffer& run);
  void closeQuietly();
  void log(std::string_view line) const;

  std::string path_;
  Options options_;
  std::unique_ptr<platform::File> file_;
  uint32_t page_size_ = 0;
  Meta meta_;  // the current meta record
  // Releases into free_ the ids freed by committed transactions whose id
  // is below that of every open read-only transaction.
  void releasePending();
  // Every id the freelist lists: free_ and all pending ones, ascending.
  std::vector<uint64_t> listedFree() const;

  // Allocatable page ids, ascending; an open read-write transaction holds
  // them (Tx::free_) until it ends.
  std::vector<uint64_t> free_;
  // Ids freed by committed transactions, by transaction id, kept from
  // allocation while a read-only transaction of an older state is open.
  std::map<uint64_t, std::vector<uint64_t>> pending_;
  uint64_t freelist_pages_ = 1;   // length of the current freelist run
  std::string freelist_run_;      // the buffer each commit writes its freelist from
  uint64_t file_size_ = 0;        // the file's length as last known
  uint64_t mapped_size_ = 0;      // M of the file-length rules
  uint64_t recorded_length_ = 0;  // L; 0 while none
  bool reload_ = false;           // state must be read again from the file
  Tx* rw_tx_ = nullptr;           // the open read-write transaction
  std::vector<Tx*> txs_;          // every open transaction
};

}  // namespace kavo::store::kv
