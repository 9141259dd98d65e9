/*
 * Gives tests two views of a database: its contents as a Tree, read through the bucket API, and
 * the raw bytes of its file. Dump fills a Tree that Diff can compare with a model, while CheckDB
 * runs the structural checker. For damage on purpose, BucketPage follows bucket names down to a
 * root page, and ValueOffset finds the byte to change there.
 */
#include "store/kv/testing/kv_testing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/kv/bucket.h"
#include "store/kv/check.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv::testing {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

platform::Error CheckDB(DB& db, CheckStats* stats) {
  auto tx = db.Begin(false);
  if (!tx.ok()) return tx.err;
  return CheckConsistency(*tx.value, stats);
}

namespace {

platform::Error DumpBucket(Bucket* b, Tree* out) {
  std::vector<std::string> nested;
  Error err = b->ForEach([&](std::string_view k, std::optional<std::string_view> v) {
    if (v) {
      out->values.emplace(std::string(k), std::string(*v));
    } else {
      nested.emplace_back(k);
    }
    return Error();
  });
  if (!err.ok()) return err;
  // Nested buckets are opened only after ForEach has finished, from copied names. Indexing
  // out->buckets creates the entry first, so an empty bucket still shows in the tree.
  for (const std::string& name : nested) {
    Bucket* child = b->GetBucket(name);
    if (!child) return Error("cannot open bucket " + name);
    if (Error e = DumpBucket(child, &out->buckets[name]); !e.ok()) return e;
  }
  return Error();
}

}  // namespace

platform::Result<Tree> Dump(DB& db) {
  Tree t;
  Error err = db.View([&](Tx& tx) { return DumpBucket(tx.Root(), &t); });
  return platform::Result<Tree>{std::move(t), err};
}

namespace {

// The second record is found through the page size in the first, so file must hold at least the
// first record. On equal transaction ids the first wins.
Meta CurrentMeta(const std::string& file) {
  Meta m0 = DecodeMeta(file.data() + kMetaOffset);
  if (file.size() < 2 * size_t{m0.page_size}) return m0;
  Meta m1 = DecodeMeta(file.data() + m0.page_size + kMetaOffset);
  return m1.txid > m0.txid ? m1 : m0;
}

}  // namespace

// The whole page must lie in the file: with 4096-byte pages, id 4 needs 20480 bytes. Returning 0
// is unambiguous, since page 0 is a meta page.
size_t ValueOffset(const std::string& file, uint64_t id, std::string_view key) {
  const size_t p = CurrentMeta(file).page_size;
  if (p == 0 || (id + 1) * p > file.size()) {
    ADD_FAILURE() << "page " << id << " beyond the file";
    return 0;
  }
  NodeView leaf{file.data() + id * p, p};
  for (size_t i = 0; leaf.leaf() && i < leaf.count(); i++) {
    if (leaf.key(i) == key) return static_cast<size_t>(leaf.value(i).data() - file.data());
  }
  ADD_FAILURE() << "no key " << key << " in leaf page " << id;
  return 0;
}

uint64_t BucketPage(const std::string& file, const std::vector<std::string>& path) {
  uint64_t page = CurrentMeta(file).root;
  for (const std::string& name : path) {
    size_t at = ValueOffset(file, page, name);
    if (at == 0) return 0;
    // A bucket's value starts with its root page id, which is 0 when inline.
    page = GetU64(file.data() + at);
  }
  return page;
}

std::string Diff(const Tree& want, const Tree& got, const std::string& path) {
  for (const auto& [k, v] : want.values) {
    auto it = got.values.find(k);
    if (it == got.values.end()) return path + "/" + k + ": missing";
    if (it->second != v) return path + "/" + k + ": value differs";
  }
  // The first loop cannot see keys that only got holds.
  for (const auto& [k, v] : got.values) {
    if (!want.values.count(k)) return path + "/" + k + ": unexpected key";
  }
  for (const auto& [k, sub] : want.buckets) {
    auto it = got.buckets.find(k);
    if (it == got.buckets.end()) return path + "/" + k + "/: bucket missing";
    std::string d = Diff(sub, it->second, path + "/" + k);
    if (!d.empty()) return d;
  }
  for (const auto& [k, sub] : got.buckets) {
    if (!want.buckets.count(k)) return path + "/" + k + "/: unexpected bucket";
  }
  return "";
}

}  // namespace kavo::store::kv::testing
