/*
 * Reads and writes text values in nested buckets, each bucket addressed by a path of names. PathTx
 * does the work inside one transaction: lookups go down the path through walk, which creates
 * nothing, while writes go through descendCreating, which makes what is missing. The DB methods
 * open a transaction around those calls, so two DB calls are separate transactions, and a function
 * given to Update or View can group several PathTx calls into one. DB::Open ties a store to the
 * identity of its file, so that a file already held is shared instead of opened twice.
 */
#include "store/db.h"

#include <functional>
#include <utility>

#include "platform/file.h"
#include "platform/timestamp.h"
#include "store/kv/bucket.h"
#include "store/kv/tx.h"

namespace kavo::store {

namespace {

constexpr const char* kMissingBucket = "Couldn't find bucket ";

// The names path[0..last] joined by sep, for the missing-bucket message.
std::string joinedPrefix(const BucketPath& path, size_t last, std::string_view sep) {
  // Needs a non-empty path and last below its size: {"a", "b", "c"} with last 1 and sep "/" gives
  // "a/b".
  std::string out = path[0];
  for (size_t i = 1; i <= last; ++i) {
    out += sep;
    out += path[i];
  }
  return out;
}

// Walks path inside tx without creating anything. On success *out is the
// final bucket.
Error walk(kv::Tx& tx, const BucketPath& path, std::string_view sep, kv::Bucket** out) {
  // An empty path counts as a missing bucket here, while the creating methods refuse it as an
  // invalid argument.
  if (path.empty()) return Error::NotFound(kMissingBucket);
  kv::Bucket* b = tx.GetBucket(path[0]);
  if (b == nullptr) return Error::NotFound(kMissingBucket + path[0]);
  // The message stops at the first name that is missing: for {"a", "b", "c"} without "b" and sep
  // "/", it ends in "a/b", not the whole path.
  for (size_t i = 1; i < path.size(); ++i) {
    b = b->GetBucket(path[i]);
    if (b == nullptr) return Error::NotFound(kMissingBucket + joinedPrefix(path, i, sep));
  }
  *out = b;
  return Error();
}

// Goes down from `b`, the bucket of path[0], through the further names of
// path, making each sub-bucket that is missing. On success *out is the
// final bucket.
Error descendCreating(kv::Bucket* b, const BucketPath& path, kv::Bucket** out) {
  // Starts at 1 because the caller has already opened path[0]; with a single name the loop does
  // not run and b itself is the result.
  for (size_t i = 1; i < path.size(); ++i) {
    auto sub = b->CreateBucketIfNotExists(path[i]);
    if (!sub.ok()) return sub.err;
    b = sub.value;
  }
  *out = b;
  return Error();
}

}  // namespace

Error PathTx::MkBucketPath(const BucketPath& path) {
  if (path.empty()) return Error::InvalidArgument("bucket name required");
  auto top = tx_.CreateBucketIfNotExists(path[0]);
  if (!top.ok()) return top.err;
  // descendCreating needs somewhere to put the final bucket; only its error matters here.
  kv::Bucket* last = nullptr;
  return descendCreating(top.value, path, &last);
}

Result<std::string> PathTx::GetValue(const BucketPath& path, std::string_view key) {
  kv::Bucket* b = nullptr;
  if (Error e = walk(tx_, path, "/", &b)) return {std::string(), e};
  // Absent keys and sub-bucket names both read as the empty text.
  return {b->Get(key).value_or(std::string()), Error()};
}

Error PathTx::SetValue(const BucketPath& path, std::string_view key, std::string_view value) {
  if (path.empty()) return Error::InvalidArgument("bucket name required");
  auto top = tx_.CreateBucketIfNotExists(path[0]);
  if (!top.ok()) return top.err;
  kv::Bucket* b = nullptr;
  if (Error err = descendCreating(top.value, path, &b)) return err;
  return b->Put(key, value);
}

// The stored text has whole seconds, so a fraction in t is lost: 09:07:03.999 is kept as 09:07:03.
Error PathTx::SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t) {
  return SetValue(path, key, platform::FormatTimestamp(t));
}

Result<std::vector<std::string>> PathTx::ListKeys(const BucketPath& path, bool buckets) {
  std::vector<std::string> names;
  kv::Bucket* b = nullptr;
  // This separator has spaces, unlike the "/" of GetValue, so the same missing bucket is reported
  // with a different text.
  if (Error e = walk(tx_, path, " / ", &b)) return {{}, e};
  Error err = b->ForEach([&](std::string_view key, std::optional<std::string_view> value) {
    // ForEach passes no value for a sub-bucket. With buckets true, an entry without a value is
    // kept (false != true); with buckets false, an entry with one is.
    if (value.has_value() != buckets) names.emplace_back(key);
    return Error();
  });
  if (err) return {{}, err};
  return {std::move(names), Error()};
}

Result<PathTx::ValuesAndSubBucket> PathTx::GetValuesAndSubBucket(
    const BucketPath& path, const std::vector<std::string_view>& keys, std::string_view sub) {
  // values gets one entry per key, in the order of keys, so a caller can match them by index; an
  // absent key takes its place as the empty text.
  ValuesAndSubBucket read;
  kv::Bucket* b = nullptr;
  if (Error e = walk(tx_, path, "/", &b)) return {{}, e};
  for (std::string_view key : keys) {
    std::optional<std::string> value = b->Get(key);
    // A lookup that could not read gives none: the value is not absent.
    if (!tx_.read_error().ok()) return {std::move(read), tx_.read_error()};
    read.values.push_back(std::move(value).value_or(std::string()));
  }
  kv::Bucket* inner = b->GetBucket(sub);
  // Checked before the null test, since a null inner can mean either a failed read or no such
  // sub-bucket; only the latter is a success, with sub left empty.
  if (!tx_.read_error().ok()) return {std::move(read), tx_.read_error()};
  if (inner == nullptr) return {std::move(read), Error()};
  Error err = inner->ForEach([&](std::string_view key, std::optional<std::string_view> value) {
    if (value.has_value()) read.sub.emplace_back(key, *value);
    return Error();
  });
  if (err) {
    // A half-read sub-bucket is dropped, while the values, all read by now, stay in the result
    // beside the error.
    read.sub.clear();
    return {std::move(read), err};
  }
  return {std::move(read), Error()};
}

Error PathTx::DeleteBucket(const BucketPath& path, std::string_view name) {
  kv::Bucket* b = nullptr;
  if (Error e = walk(tx_, path, "/", &b)) return e;
  // Deleting a name that is not there succeeds, but a missing bucket on the way to it is still an
  // error from walk.
  if (b->GetBucket(name) == nullptr) return Error();
  return b->DeleteBucket(name);
}

DB::DB(std::string file, std::unique_ptr<kv::DB> store, platform::FileIdentity id)
    : filename(std::move(file)), kvDB(std::move(store)), identity(id) {}

// A destructor has no way to return the error of Close, so it is dropped.
DB::~DB() { (void)kvDB->Close(); }

Result<std::shared_ptr<DB>> DB::Open(std::string filename, uint32_t mode,
                                     const kv::Options* options, std::shared_ptr<DB> held) {
  const kv::Options opts = options ? *options : kv::Options{};
  platform::FileSystem* fs = opts.fs ? opts.fs : platform::PosixFileSystem();
  auto file = opts.read_only ? fs->OpenReadOnly(filename) : fs->Open(filename, mode);
  if (!file.ok()) return {nullptr, file.err};
  // Asked before locking: the lock is what would wait for ever.
  auto id = file.value->Identity();
  if (!id.ok()) return {nullptr, id.err};
  // Compares the files themselves, not their names, so another path to the same file also gives
  // back held.
  if (held && held->identity == id.value) return {std::move(held), Error()};
  // The store takes over the open file here, so the identity is asked of the store from now on.
  auto store = kv::DB::Open(std::move(file.value), filename, mode, opts);
  if (!store.ok()) return {nullptr, store.err};
  // The store may have opened the path again (a compaction replaced the file).
  id = store.value->Identity();
  if (!id.ok()) return {nullptr, id.err};
  return {std::shared_ptr<DB>(new DB(std::move(filename), std::move(store.value), id.value)),
          Error()};
}

Error DB::Update(const std::function<Error(PathTx&)>& fn) {
  return kvDB->Update([&](kv::Tx& tx) {
    PathTx ptx(tx);
    return fn(ptx);
  });
}

Error DB::View(const std::function<Error(PathTx&)>& fn) {
  return kvDB->View([&](kv::Tx& tx) {
    PathTx ptx(tx);
    return fn(ptx);
  });
}

namespace {

// The result of `read` run in one read-only transaction; on error its
// value is T's default.
template <class T>
Result<T> viewed(DB& db, const std::function<Result<T>(PathTx&)>& read) {
  Result<T> got;
  Error err = db.View([&](PathTx& tx) {
    got = read(tx);
    return got.err;
  });
  // The error may be read's own or one from View itself after read succeeded; got's value is
  // discarded in both cases.
  if (err) return {T{}, err};
  return got;
}

}  // namespace

Error DB::MkBucketPath(const BucketPath& path) {
  return Update([&](PathTx& tx) { return tx.MkBucketPath(path); });
}

Result<std::string> DB::GetValue(const BucketPath& path, std::string_view key) {
  return viewed<std::string>(*this, [&](PathTx& tx) { return tx.GetValue(path, key); });
}

Error DB::SetValue(const BucketPath& path, std::string_view key, std::string_view value) {
  // The buckets are made in a transaction of their own, so they can remain even when the second
  // one fails to store the value. PathTx::SetValue does both in one transaction.
  if (Error err = MkBucketPath(path)) return err;
  return Update([&](PathTx& tx) { return tx.SetValue(path, key, value); });
}

Error DB::DeleteBucket(const BucketPath& path, std::string_view name) {
  return Update([&](PathTx& tx) { return tx.DeleteBucket(path, name); });
}

Result<platform::Time> DB::GetTimestamp(const BucketPath& path, std::string_view key) {
  auto text = GetValue(path, key);
  if (!text.ok()) return {platform::Time::FromUnix(0, 0, platform::Zone::Local()), text.err};
  // An absent key reads as the empty text, which ParseTimestamp refuses, so it ends as an error
  // and not as a zero time.
  return platform::ParseTimestamp(text.value);
}

Error DB::SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t) {
  return SetValue(path, key, platform::FormatTimestamp(t));
}

Result<std::vector<std::string>> DB::GetBucketList(const BucketPath& path) {
  // Listing only reads: a read-only transaction commits nothing.
  return viewed<std::vector<std::string>>(*this,
                                          [&](PathTx& tx) { return tx.ListKeys(path, true); });
}

Result<std::vector<std::string>> DB::GetKeyList(const BucketPath& path) {
  return viewed<std::vector<std::string>>(*this,
                                          [&](PathTx& tx) { return tx.ListKeys(path, false); });
}

Result<DB::ValuesAndSubBucket> DB::GetValuesAndSubBucket(const BucketPath& path,
                                                         const std::vector<std::string_view>& keys,
                                                         std::string_view sub) {
  // Not viewed(): on failure the values read before it are kept.
  Result<ValuesAndSubBucket> got;
  // View's result is assigned after the function has filled got, so a failure of the transaction
  // itself is reported too and got's values survive it.
  got.err = View([&](PathTx& tx) {
    got = tx.GetValuesAndSubBucket(path, keys, sub);
    return got.err;
  });
  return got;
}

Error DB::ViewBucket(const BucketPath& path,
                     const std::function<Error(const kv::BucketView&)>& fn) {
  return kvDB->View([&](kv::Tx& tx) -> Error {
    kv::Bucket* b = nullptr;
    if (Error e = walk(tx, path, " / ", &b)) return e;
    auto view = b->View();
    if (!view.ok()) return view.err;
    // fn runs while the transaction is still open, and its error becomes the result of ViewBucket.
    return fn(view.value);
  });
}

// Goes by the kind of error, not its text, so it holds for either separator and for an empty path
// given to walk.
bool IsMissingBucket(const Error& err) { return err.IsNotFound(); }

}  // namespace kavo::store
