#include "store/kv/node.h"

#include <algorithm>
#include <cassert>

#include "store/kv/damaged.h"

namespace kavo::store::kv {

// Every view is of an image that ValidateNodeImage accepted: each element
// and what it points at lie inside it.
std::string_view NodeView::key(size_t i) const {
  assert(i < count());
  const char* e = elem(i);
  std::string_view k = leaf() ? std::string_view(e + GetU32(e + 4), GetU32(e + 8))
                              : std::string_view(e + GetU32(e), GetU32(e + 4));
  assert(k.data() >= data && k.data() + k.size() <= data + size);
  return k;
}

std::string_view NodeView::value(size_t i) const {
  if (!leaf()) return std::string_view();
  assert(i < count());
  const char* e = elem(i);
  std::string_view v(e + GetU32(e + 4) + GetU32(e + 8), GetU32(e + 12));
  assert(v.data() >= data && v.data() + v.size() <= data + size);
  return v;
}

platform::Result<bool> ReadRunBytes(platform::File& file, uint64_t at, PageBuffer& buf, size_t from,
                                    size_t to) {
  std::span<char> rest(buf.reserve(to, from) + from, to - from);
  auto got = file.ReadAt(at + from, rest);
  if (!got.ok()) return {false, got.err};
  return {got.value == rest.size(), platform::Error()};
}

platform::Error ValidateNodeImage(const char* image, size_t size, const std::string& where) {
  auto damaged = [&](const std::string& what) { return Damaged(where + ": " + what); };
  if (size < kPageHeaderSize) return damaged("image too short");
  PageHeader h = ReadPageHeader(image);
  if (h.flags != kBranchPage && h.flags != kLeafPage) {
    return damaged("kind " + std::to_string(h.flags) + " where a branch or leaf belongs");
  }
  bool leaf = h.flags == kLeafPage;
  if (!leaf && h.count == 0) return damaged("empty branch");
  uint64_t elems_end = kPageHeaderSize + uint64_t{h.count} * kElementSize;
  if (elems_end > size) return damaged("elements beyond the page");
  for (size_t i = 0; i < h.count; i++) {
    uint64_t pos = kPageHeaderSize + i * kElementSize;
    const char* e = image + pos;
    uint64_t koff = leaf ? GetU32(e + 4) : GetU32(e);
    uint64_t ksize = leaf ? GetU32(e + 8) : GetU32(e + 4);
    uint64_t vsize = leaf ? GetU32(e + 12) : 0;
    if (pos + koff + ksize + vsize > size) {
      return damaged("element " + std::to_string(i) + " lies outside the page");
    }
  }
  // A branch is checked once its page run is known to hold one (see
  // CheckKeyOrder): an inline image must be a leaf, and says so first.
  if (leaf) return CheckKeyOrder(NodeView{image, size}, where);
  return platform::Error();
}

platform::Error CheckKeyOrder(const NodeView& view, const std::string& where) {
  for (size_t i = 1; i < view.count(); i++) {
    if (!(view.key(i - 1) < view.key(i))) return Damaged(where + ": keys out of order");
  }
  return platform::Error();
}

size_t Node::size() const {
  size_t s = kPageHeaderSize;
  for (const Inode& in : inodes) s += ElementSize(leaf, in);
  return s;
}

size_t Node::lowerBound(std::string_view k) const {
  auto it = std::lower_bound(inodes.begin(), inodes.end(), k,
                             [](const Inode& in, std::string_view v) { return in.key < v; });
  return static_cast<size_t>(it - inodes.begin());
}

size_t Node::childIndex(std::string_view k) const {
  auto it = std::upper_bound(inodes.begin(), inodes.end(), k,
                             [](std::string_view v, const Inode& in) { return v < in.key; });
  size_t i = static_cast<size_t>(it - inodes.begin());
  return i == 0 ? 0 : i - 1;
}

void Node::put(std::string_view old_key, std::string_view new_key, std::string_view value,
               pgid_t child, uint32_t flags) {
  size_t i = lowerBound(old_key);
  if (i == inodes.size() || inodes[i].key != old_key) {
    inodes.insert(inodes.begin() + static_cast<std::ptrdiff_t>(i), Inode{});
  }
  Inode& in = inodes[i];
  in.flags = flags;
  in.key.assign(new_key);
  in.value.assign(value);
  in.child = child;
}

void Node::del(std::string_view k) {
  size_t i = lowerBound(k);
  if (i < inodes.size() && inodes[i].key == k) {
    inodes.erase(inodes.begin() + static_cast<std::ptrdiff_t>(i));
    unbalanced = true;
  }
}

void Node::removeChild(Node* child) {
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

void Node::load(const NodeView& view) {
  leaf = view.leaf();
  size_t n = view.count();
  inodes.resize(n);
  for (size_t i = 0; i < n; i++) {
    Inode& in = inodes[i];
    in.flags = view.flags(i);
    in.key.assign(view.key(i));
    if (leaf) {
      in.value.assign(view.value(i));
    } else {
      in.child = view.child(i);
    }
  }
}

void Node::encode(char* buf, pgid_t id, uint32_t overflow_count) const {
  WritePageHeader(buf, PageHeader{id, leaf ? kLeafPage : kBranchPage,
                                  static_cast<uint16_t>(inodes.size()), overflow_count});
  size_t data = kPageHeaderSize + inodes.size() * kElementSize;
  for (size_t i = 0; i < inodes.size(); i++) {
    const Inode& in = inodes[i];
    size_t pos = kPageHeaderSize + i * kElementSize;
    char* e = buf + pos;
    uint32_t koff = static_cast<uint32_t>(data - pos);
    if (leaf) {
      PutU32(e, in.flags);
      PutU32(e + 4, koff);
      PutU32(e + 8, static_cast<uint32_t>(in.key.size()));
      PutU32(e + 12, static_cast<uint32_t>(in.value.size()));
    } else {
      PutU32(e, koff);
      PutU32(e + 4, static_cast<uint32_t>(in.key.size()));
      PutU64(e + 8, in.child);
    }
    std::copy(in.key.begin(), in.key.end(), buf + data);
    data += in.key.size();
    if (leaf) {
      std::copy(in.value.begin(), in.value.end(), buf + data);
      data += in.value.size();
    }
  }
  assert(data == size());  // every element inside the bytes size() gives
}

}  // namespace kavo::store::kv
