// Opens arbitrary bytes as a database file, walks everything it can reach,
// runs the structural checker and the damage-tolerant walk, and a
// read-write transaction on it. Every
// outcome is fine except a crash, a hang or a read outside the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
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
  return 0;
}
