// Opens arbitrary bytes as a database file, walks everything it can reach
// through buckets and through the one-pass views, runs the structural
// checker and the damage-tolerant walk, and a read-write transaction on it;
// then walks the same bytes as a real file read through mapped windows,
// cut short by another descriptor at a length and a moment the input
// picks. Every outcome is fine except a crash, a hang or a read outside the
// file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/bucket_view.h"
#include "store/kv/check.h"
#include "store/kv/db.h"
#include "store/kv/readable_walk.h"
#include "store/kv/tx.h"

namespace {

using kavo::platform::Error;
using kavo::store::kv::Bucket;
using kavo::store::kv::Tx;

// Nested buckets of a damaged file may share pages or contain themselves:
// the walk is bounded in depth and in the number of buckets opened.
void Walk(Bucket* b, int depth, int* budget) {
  if (depth > 16 || --*budget < 0) return;
  std::vector<std::string> nested;
  Error err = b->ForEach([&](std::string_view k, std::optional<std::string_view> v) {
    if (!v) nested.emplace_back(k);
    return Error();
  });
  if (!err.ok()) return;
  for (const std::string& name : nested) {
    (void)b->Get(name);
    if (Bucket* c = b->GetBucket(name)) Walk(c, depth + 1, budget);
  }
}

Error WalkAll(Tx& tx) {
  int budget = 2000;
  Walk(tx.Root(), 0, &budget);
  return Error();
}

// The same through views, as listings read: every nested bucket in one
// pass, each read whole and looked up by key, and a walk that seeks.
// `visited` runs before each nested bucket is read.
template <typename Visited>
Error WalkView(const kavo::store::kv::BucketView& v, int depth, int* budget, Visited& visited) {
  if (depth > 16 || --*budget < 0) return Error();
  (void)v.ForEachBucketIn(
      "e", std::string_view("t"),
      [](std::string_view, const kavo::store::kv::BucketView&) { return Error(); });
  return v.ForEachBucket([&](std::string_view, const kavo::store::kv::BucketView& nested) -> Error {
    visited();
    std::vector<std::string> keys;
    Error err = nested.ForEach([&](std::string_view k, std::optional<std::string_view> value) {
      if (value) keys.emplace_back(k);
      return Error();
    });
    if (!err.ok()) return Error();  // a damaged entry is left out, the walk goes on
    for (const std::string& k : keys) (void)nested.Get(k);
    (void)nested.GetBucket("tags");
    return WalkView(nested, depth + 1, budget, visited);
  });
}

template <typename Visited>
Error WalkViews(Tx& tx, Visited& visited) {
  int budget = 2000;
  std::vector<std::string> top;
  Error err = tx.ForEach([&](std::string_view k, std::optional<std::string_view> v) {
    if (!v) top.emplace_back(k);
    return Error();
  });
  if (!err.ok()) return err;
  for (const std::string& name : top) {
    Bucket* b = tx.GetBucket(name);
    if (b == nullptr) continue;
    auto view = b->View();
    if (view.ok()) (void)WalkView(view.value, 0, &budget, visited);
  }
  return Error();
}

// The input as a real file, read through mapped windows from the first
// read, and cut short under the walk: the last two bytes pick the length
// (in pages of 1 KiB) and how many buckets are visited before the cut.
void WalkCutRealFile(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir ? dir : "/tmp") + "/store_open_fuzz-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return std::string();
    ::close(fd);
    return tmpl;
  }();
  static const bool removed_at_exit = [] {
    std::atexit([] { ::unlink(path.c_str()); });
    return true;
  }();
  (void)removed_at_exit;
  if (path.empty() || size < 2) return;
  const int fd = ::open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  const uint64_t cut = uint64_t{data[size - 2]} * 1024 % (size + 1);
  const int after = data[size - 1] % 8;
  kavo::store::kv::Options options;
  options.map_after_reads = 0;
  auto db = written ? kavo::store::kv::DB::Open(path, 0600, options)
                    : kavo::platform::Result<std::unique_ptr<kavo::store::kv::DB>>{};
  if (db.ok() && db.value) {
    int seen = 0;
    auto visited = [&] {
      if (seen++ == after) (void)::ftruncate(fd, static_cast<off_t>(cut));
    };
    (void)db.value->View([&](Tx& tx) { return WalkViews(tx, visited); });
    (void)db.value->Close();
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small pages keep inputs small; files that record another page size are
  // read with theirs. Growth is capped so a huge high-water mark fails
  // instead of filling memory.
  kavo::platform::MemFileSystem fs(1024, uint64_t{64} << 20);
  fs.SetContents("f.db", std::string(reinterpret_cast<const char*>(data), size));
  kavo::store::kv::Options options;
  options.fs = &fs;
  auto db = kavo::store::kv::DB::Open("f.db", 0600, options);
  if (!db.ok()) return 0;
  (void)db.value->View(WalkAll);
  auto nothing = [] {};
  (void)db.value->View([&](Tx& tx) { return WalkViews(tx, nothing); });
  {
    auto tx = db.value->Begin(false);
    if (tx.ok()) (void)kavo::store::kv::CheckConsistency(*tx.value);
    if (tx.ok()) (void)kavo::store::kv::CheckMetaPages(*tx.value);
    // What kavo-check reads: everything past the damage.
    if (tx.ok()) (void)kavo::store::kv::WalkReadable(*tx.value, kavo::store::kv::ReadableVisitor{});
  }
  (void)db.value->Update([](Tx& tx) {
    std::vector<std::string> names;
    Error err = tx.ForEach([&](std::string_view k, std::optional<std::string_view>) {
      names.emplace_back(k);
      return Error();
    });
    if (!err.ok()) return err;
    for (size_t i = 0; i < names.size() && i < 8; i++) {
      Bucket* b = tx.GetBucket(names[i]);
      if (!b) continue;
      if (i % 3 == 2) {
        if (Error e = tx.DeleteBucket(names[i]); !e.ok()) return e;
        continue;
      }
      for (int k = 0; k < 12; k++) {
        if (Error e = b->Put("fuzz" + std::to_string(k), std::string(90, 'f')); !e.ok()) return e;
      }
      (void)b->Delete("fuzz3");
    }
    return tx.CreateBucketIfNotExists("fuzz").err;
  });
  (void)db.value->View(WalkAll);
  (void)db.value->Close();
  WalkCutRealFile(data, size);
  return 0;
}
