/*
 * Finds node runs by trying page ids in ascending order instead of following a tree, and lists a
 * bucket from its root page or inline image. Every page goes through readRun, which returns a
 * checked copy of the run or an empty string, so callers see a failed read and a damaged node
 * alike. Only the linear scan lets it rebuild a header; a lookup by id needs the header intact.
 */
#include "store/kv/page_scan.h"

#include <algorithm>
#include <vector>

#include "store/kv/db.h"

namespace kavo::store::kv {
namespace {

// The image as a node, or the empty text: elements inside it, a branch's
// keys ascending too (ValidateNodeImage checks a leaf's).
bool SoundNode(const std::string& image) {
  if (!ValidateNodeImage(image.data(), image.size(), "scan").ok()) return false;
  const NodeView view{image.data(), image.size()};
  return view.leaf() || CheckKeyOrder(view, "scan").ok();
}

}  // namespace

std::string PageScan::readRun(pgid_t id, uint64_t pages_in_file, bool rebuild) {
  const uint64_t p = db_.page_size_;
  const uint64_t hwm = db_.meta_.hwm;
  uint64_t at = 0;
  if (id < 2 || id >= hwm || id >= pages_in_file || !PageOffset(id, p, &at)) return {};
  std::string image(p, '\0');
  auto got = db_.file_->ReadAt(at, image);
  if (!got.ok() || got.value != p) return {};
  const auto readRest = [&](uint64_t pages) {
    // Checked before the resize, so a damaged overflow count cannot ask for more memory than the
    // file has pages. The subtractions cannot wrap, as id is already below both limits.
    if (pages > hwm - id || pages > pages_in_file - id) return false;
    if (pages == 1) return true;
    image.resize(pages * p);
    auto more = db_.file_->ReadAt(at + p, std::span<char>(image.data() + p, image.size() - p));
    return more.ok() && more.value == image.size() - p;
  };
  const PageHeader h = ReadPageHeader(image.data());
  if (h.id == id && (h.flags == kBranchPage || h.flags == kLeafPage)) {
    if (!readRest(uint64_t{h.overflow} + 1)) return {};
    return SoundNode(image) ? image : std::string();
  }
  if (!rebuild) return {};
  // The header alone was hit: a leaf's element table still tells how many
  // elements there are (the first key follows the last element) and how
  // far the run reaches.
  const char* elements = image.data() + kPageHeaderSize;
  // Key offsets count from their own element, so the first one equals the table's size: 48 means
  // three elements of 16 bytes. Zero, an empty leaf, is not rebuilt.
  const uint32_t first_key = GetU32(elements + 4);
  if (first_key == 0 || first_key % kElementSize != 0) return {};
  const uint64_t n = first_key / kElementSize;
  if (n > kMaxElements || kPageHeaderSize + n * kElementSize > p) return {};
  uint64_t end = kPageHeaderSize + n * kElementSize;
  for (uint64_t i = 0; i < n; i++) {
    const char* e = elements + i * kElementSize;
    if (GetU32(e) > kBucketElement) return {};
    // Summed in 64 bits, since three damaged 32-bit fields could wrap to a small, plausible reach.
    const uint64_t reach = kPageHeaderSize + i * kElementSize + uint64_t{GetU32(e + 4)} +
                           GetU32(e + 8) + GetU32(e + 12);
    end = std::max(end, reach);
  }
  const uint64_t pages = (end + p - 1) / p;
  if (!readRest(pages)) return {};
  // SoundNode reads the header, so it is written first. With 4096-byte pages, an end of 4097 gives
  // two pages and an overflow of 1.
  WritePageHeader(image.data(), PageHeader{id, kLeafPage, static_cast<uint16_t>(n),
                                           static_cast<uint32_t>(pages - 1)});
  return SoundNode(image) ? image : std::string();
}

platform::Error PageScan::ForEachLeaf(const std::function<void(pgid_t, const NodeView&)>& fn) {
  if (!db_.is_open()) return platform::Error("database not open");
  const uint64_t p = db_.page_size_;
  const uint64_t pages_in_file = db_.file_size_ / p;
  const uint64_t end = std::min<uint64_t>(db_.meta_.hwm, pages_in_file);
  const std::vector<uint64_t> free = db_.listedFree();
  const pgid_t freelist = db_.meta_.freelist;
  for (pgid_t id = 2; id < end;) {
    if (id >= freelist && id < freelist + db_.freelist_pages_) {
      id = freelist + db_.freelist_pages_;
      continue;
    }
    if (std::binary_search(free.begin(), free.end(), id)) {
      id++;
      continue;
    }
    const std::string image = readRun(id, pages_in_file, true);
    if (image.empty()) {
      // A page of zeros may begin a hole of a sparse file: on past it.
      auto data = db_.file_->NextData(id * p);
      const uint64_t next = data.ok() ? data.value / p : id + 1;
      // At least one page forward, even when NextData fails or answers with this same page.
      id = std::max(id + 1, next);
      continue;
    }
    const NodeView view{image.data(), image.size()};
    if (view.leaf()) fn(id, view);
    // Steps over the whole run, branches too, so that overflow pages are not tried as nodes.
    id += image.size() / p;
  }
  return platform::Error();
}

std::string PageScan::ReadNode(pgid_t id) {
  if (!db_.is_open()) return {};
  return readRun(id, db_.file_size_ / db_.page_size_, false);
}

bool PageScan::ForEachInBucket(
    std::string_view bucket_value,
    const std::function<void(std::string_view, std::string_view, uint32_t)>& fn, int depth) {
  if (bucket_value.size() < kBucketHeaderSize || depth <= 0) return false;
  const pgid_t root = GetU64(bucket_value.data());
  std::string image =
      root == 0 ? std::string(bucket_value.substr(kBucketHeaderSize)) : ReadNode(root);
  // ReadNode has checked its image already; an inline one is checked here.
  if (image.empty() || (root == 0 && !SoundNode(image))) return false;
  const NodeView view{image.data(), image.size()};
  bool whole = true;
  for (size_t i = 0; i < view.count(); i++) {
    if (view.leaf()) {
      fn(view.key(i), view.value(i), view.flags(i));
      continue;
    }
    // The child's page id is wrapped as a bucket header, so the recursion reads it like a root.
    // The depth limit ends a cycle of damaged child ids.
    char child[kBucketHeaderSize] = {};
    PutU64(child, view.child(i));
    // No short circuit: later children are still visited after one fails.
    whole &= ForEachInBucket(std::string_view(child, sizeof child), fn, depth - 1);
  }
  return whole;
}

}  // namespace kavo::store::kv
