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
#include "store/kv/bucket_view.h"
#include "store/kv/db.h"

namespace kavo::store {

using platform::Error;
using platform::Result;

// Names of nested buckets, outermost first: the first is a top-level bucket
// of the file, each further one a sub-bucket of the one before. Callers
// always pass at least one name.
using BucketPath = std::vector<std::string>;

// True when err is the "Couldn't find bucket ..." of walking a path (its
// code is not found): the bucket is absent, not unreadable.
bool IsMissingBucket(const Error& err);

// Bucket-path operations inside one transaction of a database file (see
// DB::Update and DB::View): everything done through one PathTx lands
// whole or not at all. Writes in a read-only one fail with "tx not
// writable". Errors as described for DB.
class PathTx {
 public:
  explicit PathTx(kv::Tx& tx) : tx_(tx) {}

  // Makes every bucket of `path` that is missing; existing ones keep their
  // contents.
  Error MkBucketPath(const BucketPath& path);

  // The value of `key` in the bucket at `path`. An absent key, or one that
  // names a sub-bucket, gives the empty text and no error. On error the
  // value is empty.
  [[nodiscard]] Result<std::string> GetValue(const BucketPath& path, std::string_view key);

  // Sets `key` to `value` in the bucket at `path`, making missing buckets.
  Error SetValue(const BucketPath& path, std::string_view key, std::string_view value);

  // SetValue of the timestamp text of `t` in its own zone (whole seconds).
  Error SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t);

  // The names of the sub-buckets (buckets true) or the plain keys (false)
  // of the bucket at `path`, in ascending byte order.
  [[nodiscard]] Result<std::vector<std::string>> ListKeys(const BucketPath& path, bool buckets);

  // See DB::GetValuesAndSubBucket.
  struct ValuesAndSubBucket {
    std::vector<std::string> values;
    std::vector<std::pair<std::string, std::string>> sub;
  };
  [[nodiscard]] Result<ValuesAndSubBucket> GetValuesAndSubBucket(
      const BucketPath& path, const std::vector<std::string_view>& keys, std::string_view sub);

  // Deletes the sub-bucket `name` of the bucket at `path` with everything
  // nested in it. A missing sub-bucket is no error and changes nothing.
  Error DeleteBucket(const BucketPath& path, std::string_view name);

 private:
  kv::Tx& tx_;
};

// One hold of a database file of the key/value store: opened and locked
// once by Open, kept open and locked until the object is destroyed, so
// that nothing another process does can come between the operations run
// on it. It addresses nested buckets by a BucketPath and stores texts byte
// for byte.
//
// Walking a path inside a transaction fails with "Couldn't find bucket "
// followed by the missing name: the first name alone, or the names from the
// first up to the missing one joined by "/" (GetValue, DeleteBucket) or by
// " / " (GetBucketList, GetKeyList), with the not-found code. Every other
// failure carries the store's own error text and code; a bucket or value
// the store cannot read is not missing, but fails with the store's error
// ("database damaged: ...", code damaged, or the file's I/O error).
class DB {
 public:
  // Opens the file at `filename` (creating it with permission bits `mode`
  // when missing), locks it, waiting while another process holds it, and
  // reads its state. `options` null means the store's defaults (what kavo
  // uses); otherwise a copy is kept. When `held` holds this very file (the
  // same device and inode, whatever the names say), `held` is returned and
  // nothing more is opened: a second lock of a file the process holds
  // would wait for ever. On failure the value is null and the error is the
  // store's.
  [[nodiscard]] static Result<std::shared_ptr<DB>> Open(std::string filename, uint32_t mode,
                                                        const kv::Options* options,
                                                        std::shared_ptr<DB> held = nullptr);

  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;
  // Closes the file, releasing the lock; a close error is dropped, since
  // every write has been committed or rolled back by then.
  ~DB();

  const std::string& Filename() const { return filename; }
  const platform::FileIdentity& Identity() const { return identity; }

  // Runs fn in one read-write transaction: committed when fn returns no
  // error, else rolled back, so that none of its changes remain. Returns
  // fn's error or the commit's.
  Error Update(const std::function<Error(PathTx&)>& fn);

  // Runs fn in one read-only transaction and returns its error.
  Error View(const std::function<Error(PathTx&)>& fn);

  // The operations of PathTx, each in a transaction of its own: reads in a
  // read-only one, MkBucketPath and DeleteBucket in one read-write one, and
  // SetValue in two: MkBucketPath, then the put (if the second fails, the
  // buckets made by the first remain).
  Error MkBucketPath(const BucketPath& path);
  [[nodiscard]] Result<std::string> GetValue(const BucketPath& path, std::string_view key);
  Error SetValue(const BucketPath& path, std::string_view key, std::string_view value);
  Error DeleteBucket(const BucketPath& path, std::string_view name);

  // GetValue read as timestamp text. When GetValue fails, its error with
  // the instant 1970-01-01T00:00:00Z shown in the local zone; otherwise the
  // parsed time and the parse error, if any (an absent key gives a parse
  // error of the empty text).
  [[nodiscard]] Result<platform::Time> GetTimestamp(const BucketPath& path, std::string_view key);

  // SetValue of the timestamp text of `t` in its own zone (whole seconds).
  Error SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t);

  // The names of the sub-buckets of the bucket at `path`, in ascending
  // byte order.
  [[nodiscard]] Result<std::vector<std::string>> GetBucketList(const BucketPath& path);

  // The plain keys (not sub-buckets) of the bucket at `path`, in ascending
  // byte order; keys with an empty value are included.
  [[nodiscard]] Result<std::vector<std::string>> GetKeyList(const BucketPath& path);

  // What GetValue of each of `keys` under `path`, and GetKeyList and
  // GetValue under `path` + `sub`, would read, in one read-only transaction:
  // the values of `keys` in their order (the empty text for an absent key
  // or one naming a sub-bucket), and the plain keys of the sub-bucket `sub`
  // with their values in ascending byte order (none when `path` has no such
  // sub-bucket). Fails as GetValue does for a missing bucket of `path`, and
  // with the store's error when a page cannot be read. On failure the
  // values are those of the keys read before it, so that their count tells
  // which step failed: fewer than `keys` when the path or a key could not
  // be read, all of them when only the sub-bucket could not; sub is empty.
  using ValuesAndSubBucket = PathTx::ValuesAndSubBucket;
  [[nodiscard]] Result<ValuesAndSubBucket> GetValuesAndSubBucket(
      const BucketPath& path, const std::vector<std::string_view>& keys, std::string_view sub);

  // Visits the sub-buckets of the bucket at `path` in ascending byte order
  // of their names, in one read-only transaction, handing `fn` a read-only
  // view of each (valid during that call only). Each page of the bucket is
  // read once, and none is kept. Fails as GetBucketList for a missing
  // bucket, with the store's error when a page of the bucket's own tree
  // cannot be read, and with the first error `fn` returns. What cannot be
  // read inside one sub-bucket fails only the view's calls that meet it.
  // Only the names from `from` on, and before `before` when it is given,
  // are visited: the walk seeks to `from`, so pages that hold only earlier
  // names are not read, nor any after `before`. fn is
  // fn(std::string_view name, const kv::BucketView& bucket) returning
  // Error; a template parameter, since it is called for every sub-bucket.
  template <typename Fn>
  Error ForEachSubBucket(const BucketPath& path, Fn&& fn, std::string_view from = {},
                         std::optional<std::string_view> before = std::nullopt) {
    return ViewBucket(
        path, [&](const kv::BucketView& view) { return view.ForEachBucketIn(from, before, fn); });
  }

  // Runs fn with a read-only view of the bucket at `path` in one read-only
  // transaction (the view is valid during that call only). Fails as
  // GetBucketList for a missing bucket, with the store's error when the
  // bucket cannot be read, and with fn's error.
  Error ViewBucket(const BucketPath& path, const std::function<Error(const kv::BucketView&)>& fn);

 private:
  DB(std::string filename, std::unique_ptr<kv::DB> store, platform::FileIdentity identity);

  std::string filename;
  std::unique_ptr<kv::DB> kvDB;
  platform::FileIdentity identity;
};

}  // namespace kavo::store
