#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"
#include "store/kv/db.h"

namespace kavo::store {

using platform::Error;
using platform::Result;

// Names of nested buckets, outermost first: the first is a top-level bucket
// of the file, each further one a sub-bucket of the one before. Callers
// always pass at least one name.
using BucketPath = std::vector<std::string>;

// True when err is the "Couldn't find bucket ..." of walking a path: the
// bucket is absent, not unreadable.
bool IsMissingBucket(const Error& err);

// A handle on one database file of the key/value store that addresses
// nested buckets by a BucketPath and stores texts byte for byte.
//
// The file is opened only for the duration of a call: every data operation
// opens it (taking the store's exclusive lock), runs its transactions and
// closes it again on every way out, unless the handle is already open. A
// caller that wants several operations on one open, locked file calls
// OpenDB() before them and CloseDB() after them; the operations in between
// neither open nor close.
//
// Walking a path inside a transaction fails with "Couldn't find bucket "
// followed by the missing name: the first name alone, or the names from the
// first up to the missing one joined by "/" (GetValue, DeleteBucket) or by
// " / " (GetBucketList, GetKeyList). Every other failure carries the
// store's own error text; a bucket or value the store cannot read is not
// missing, but fails with the store's error ("database damaged: ...").
class DB {
 public:
  // A handle on the file at `filename`, which is created with permission
  // bits `mode` when missing. `options` null means the store's defaults
  // (what kavo uses); otherwise a copy is kept for every open. The file is
  // opened and closed once, so on success it exists and is a valid store
  // file; the handle returned is closed. On failure the value is null and
  // the error is the store's.
  [[nodiscard]] static Result<std::unique_ptr<DB>> Create(std::string filename, uint32_t mode,
                                                          const kv::Options* options);

  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;
  ~DB();

  // Opens the file and keeps it open (and locked) until CloseDB(). Does
  // nothing when already open.
  Error OpenDB();

  // Closes the file opened by OpenDB(). Does nothing when not open. The
  // handle stays open if closing fails.
  Error CloseDB();

  bool IsOpen() const { return dbIsOpen; }
  const std::string& Filename() const { return filename; }

  // Makes every bucket of `path` that is missing, in one read-write
  // transaction. Existing buckets keep their contents.
  Error MkBucketPath(const BucketPath& path);

  // The value of `key` in the bucket at `path`, in one read-only
  // transaction. An absent key, or one that names a sub-bucket, gives the
  // empty text and no error; one that cannot be read gives the store's
  // error. On error the value is empty.
  [[nodiscard]] Result<std::string> GetValue(const BucketPath& path, std::string_view key);

  // Sets `key` to `value` in the bucket at `path`: MkBucketPath(path) in one
  // read-write transaction, then the put in a second one. If the second
  // fails, the buckets made by the first remain.
  Error SetValue(const BucketPath& path, std::string_view key, std::string_view value);

  // GetValue read as timestamp text. When GetValue fails, its error with
  // the instant 1970-01-01T00:00:00Z shown in the local zone; otherwise the
  // parsed time and the parse error, if any (an absent key gives a parse
  // error of the empty text).
  [[nodiscard]] Result<platform::Time> GetTimestamp(const BucketPath& path, std::string_view key);

  // SetValue of the timestamp text of `t` in its own zone (whole seconds).
  Error SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t);

  // The names of the sub-buckets of the bucket at `path`, in ascending
  // byte order. Reads only: one read-only transaction.
  [[nodiscard]] Result<std::vector<std::string>> GetBucketList(const BucketPath& path);

  // The plain keys (not sub-buckets) of the bucket at `path`, in ascending
  // byte order; keys with an empty value are included. Reads only: one
  // read-only transaction.
  [[nodiscard]] Result<std::vector<std::string>> GetKeyList(const BucketPath& path);

  // What GetValue of each of `keys` under `path`, and GetKeyList and
  // GetValue under `path` + `sub`, would read, in one read-only transaction:
  // the values of `keys` in their order (the empty text for an absent key
  // or one naming a sub-bucket), and the plain keys of the sub-bucket `sub`
  // with their values in ascending byte order (none when `path` has no such
  // sub-bucket). Fails as GetValue does for a missing bucket of `path`, and
  // with the store's error when a page cannot be read.
  struct ValuesAndSubBucket {
    std::vector<std::string> values;
    std::vector<std::pair<std::string, std::string>> sub;
  };
  [[nodiscard]] Result<ValuesAndSubBucket> GetValuesAndSubBucket(
      const BucketPath& path, const std::vector<std::string_view>& keys, std::string_view sub);

  // Runs fn in one read-write transaction of the store: every change fn
  // makes is committed together, or none when fn or the commit fails. For
  // writers that lay out many entries at once.
  Error Update(const std::function<Error(kv::Tx&)>& fn);

  // Deletes the sub-bucket `name` of the bucket at `path`, with everything
  // nested in it, in one read-write transaction. A missing sub-bucket is no
  // error and changes nothing.
  Error DeleteBucket(const BucketPath& path, std::string_view name);

 private:
  DB(std::string filename, uint32_t mode, const kv::Options* options);

  // Runs fn on the open store: opened for this call and closed after it
  // (close errors dropped) unless the handle is already open.
  Error withOpenStore(const std::function<Error(kv::DB&)>& fn);
  Result<std::vector<std::string>> listKeys(const BucketPath& path, bool buckets);

  std::string filename;
  std::unique_ptr<kv::DB> kvDB;
  uint32_t mode;
  std::optional<kv::Options> options;
  bool dbIsOpen = false;
};

}  // namespace kavo::store
