#include "store/db.h"

#include <functional>
#include <utility>

#include "platform/timestamp.h"
#include "store/kv/bucket.h"
#include "store/kv/tx.h"

namespace kavo::store {

namespace {

constexpr const char* kMissingBucket = "Couldn't find bucket ";

// The names path[0..last] joined by sep, for the missing-bucket message.
std::string joinedPrefix(const BucketPath& path, size_t last, std::string_view sep) {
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
  if (path.empty()) return Error(kMissingBucket);
  kv::Bucket* b = tx.GetBucket(path[0]);
  if (b == nullptr) return Error(kMissingBucket + path[0]);
  for (size_t i = 1; i < path.size(); ++i) {
    b = b->GetBucket(path[i]);
    if (b == nullptr) return Error(kMissingBucket + joinedPrefix(path, i, sep));
  }
  *out = b;
  return Error();
}

// Goes down from `b`, the bucket of path[0], through the further names of
// path, making each sub-bucket that is missing. On success *out is the
// final bucket.
Error descendCreating(kv::Bucket* b, const BucketPath& path, kv::Bucket** out) {
  for (size_t i = 1; i < path.size(); ++i) {
    auto sub = b->CreateBucketIfNotExists(path[i]);
    if (!sub.ok()) return sub.err;
    b = sub.value;
  }
  *out = b;
  return Error();
}

}  // namespace

DB::DB(std::string file, uint32_t perm, const kv::Options* opts)
    : filename(std::move(file)), mode(perm) {
  if (opts != nullptr) options = *opts;
}

DB::~DB() {
  if (kvDB) (void)kvDB->Close();  // best effort: nothing can report it here
}

Result<std::unique_ptr<DB>> DB::Create(std::string filename, uint32_t mode,
                                       const kv::Options* options) {
  std::unique_ptr<DB> db(new DB(std::move(filename), mode, options));
  // One open and close makes sure the file exists and is a store file.
  if (Error err = db->OpenDB()) return {nullptr, err};
  if (Error err = db->CloseDB()) return {nullptr, err};
  return {std::move(db), Error()};
}

Error DB::OpenDB() {
  if (dbIsOpen) return Error();
  auto opened = options ? kv::DB::Open(filename, mode, *options) : kv::DB::Open(filename, mode);
  if (!opened.ok()) return opened.err;
  kvDB = std::move(opened.value);
  dbIsOpen = true;
  return Error();
}

Error DB::CloseDB() {
  if (!dbIsOpen) return Error();
  if (Error err = kvDB->Close()) return err;
  kvDB.reset();
  dbIsOpen = false;
  return Error();
}

Error DB::withOpenStore(const std::function<Error(kv::DB&)>& fn) {
  if (dbIsOpen) return fn(*kvDB);
  if (Error err = OpenDB()) return err;
  Error result = fn(*kvDB);
  (void)CloseDB();  // the call's own result is what the caller needs
  return result;
}

Error DB::MkBucketPath(const BucketPath& path) {
  return withOpenStore([&](kv::DB& store) {
    return store.Update([&](kv::Tx& tx) -> Error {
      if (path.empty()) return Error("bucket name required");
      auto top = tx.CreateBucketIfNotExists(path[0]);
      if (!top.ok()) return top.err;
      kv::Bucket* last = nullptr;
      return descendCreating(top.value, path, &last);
    });
  });
}

Result<std::string> DB::GetValue(const BucketPath& path, std::string_view key) {
  std::string value;
  Error err = withOpenStore([&](kv::DB& store) {
    return store.View([&](kv::Tx& tx) -> Error {
      kv::Bucket* b = nullptr;
      if (Error e = walk(tx, path, "/", &b)) return e;
      // Absent keys and sub-bucket names both read as the empty text.
      if (auto v = b->Get(key)) value = std::move(*v);
      return Error();
    });
  });
  if (err) return {std::string(), err};
  return {std::move(value), Error()};
}

Error DB::SetValue(const BucketPath& path, std::string_view key, std::string_view value) {
  return withOpenStore([&](kv::DB& store) -> Error {
    if (Error err = MkBucketPath(path)) return err;
    return store.Update([&](kv::Tx& tx) -> Error {
      kv::Bucket* top = tx.GetBucket(path[0]);
      if (top == nullptr) return Error(kMissingBucket + path[0]);
      kv::Bucket* b = nullptr;
      if (Error err = descendCreating(top, path, &b)) return err;
      return b->Put(key, value);
    });
  });
}

Result<platform::Time> DB::GetTimestamp(const BucketPath& path, std::string_view key) {
  auto text = GetValue(path, key);
  if (!text.ok()) return {platform::Time::FromUnix(0, 0, platform::Zone::Local()), text.err};
  return platform::ParseTimestamp(text.value);
}

Error DB::SetTimestamp(const BucketPath& path, std::string_view key, const platform::Time& t) {
  return SetValue(path, key, platform::FormatTimestamp(t));
}

Result<std::vector<std::string>> DB::listKeys(const BucketPath& path, bool buckets) {
  std::vector<std::string> names;
  // Listing only reads: a read-only transaction commits nothing, so a
  // listing never writes to the file and cannot fail because a write did.
  Error err = withOpenStore([&](kv::DB& store) {
    return store.View([&](kv::Tx& tx) -> Error {
      kv::Bucket* b = nullptr;
      if (Error e = walk(tx, path, " / ", &b)) return e;
      return b->ForEach([&](std::string_view key, std::optional<std::string_view> value) {
        if (value.has_value() != buckets) names.emplace_back(key);
        return Error();
      });
    });
  });
  if (err) return {{}, err};
  return {std::move(names), Error()};
}

Result<std::vector<std::string>> DB::GetBucketList(const BucketPath& path) {
  return listKeys(path, true);
}

Result<std::vector<std::string>> DB::GetKeyList(const BucketPath& path) {
  return listKeys(path, false);
}

Result<DB::ValuesAndSubBucket> DB::GetValuesAndSubBucket(const BucketPath& path,
                                                         const std::vector<std::string_view>& keys,
                                                         std::string_view sub) {
  ValuesAndSubBucket read;
  Error err = withOpenStore([&](kv::DB& store) {
    return store.View([&](kv::Tx& tx) -> Error {
      kv::Bucket* b = nullptr;
      if (Error e = walk(tx, path, "/", &b)) return e;
      for (std::string_view key : keys) read.values.push_back(b->Get(key).value_or(std::string()));
      kv::Bucket* inner = b->GetBucket(sub);
      if (inner == nullptr) return Error();
      return inner->ForEach([&](std::string_view key, std::optional<std::string_view> value) {
        if (value.has_value()) read.sub.emplace_back(key, *value);
        return Error();
      });
    });
  });
  if (err) return {{}, err};
  return {std::move(read), Error()};
}

Error DB::DeleteBucket(const BucketPath& path, std::string_view name) {
  return withOpenStore([&](kv::DB& store) {
    return store.Update([&](kv::Tx& tx) -> Error {
      kv::Bucket* b = nullptr;
      if (Error e = walk(tx, path, "/", &b)) return e;
      if (b->GetBucket(name) == nullptr) return Error();
      return b->DeleteBucket(name);
    });
  });
}

Error DB::Update(const std::function<Error(kv::Tx&)>& fn) {
  return withOpenStore([&](kv::DB& store) { return store.Update(fn); });
}

bool IsMissingBucket(const Error& err) {
  return !err.ok() && err.message().rfind(kMissingBucket, 0) == 0;
}

}  // namespace kavo::store
