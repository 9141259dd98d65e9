#include "store/kv/node.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "store/kv/damaged.h"

namespace kavo::store::kv {

platform::Result<bool> ReadRunBytes(platform::File& file, uint64_t at, PageBuffer& buf, size_t from,
                                    size_t to) {
  std::span<char> rest(buf.reserve(to, from) + from, to - from);
  auto got = file.ReadAt(at + from, rest);
  if (!got.ok()) return {false, got.err};
  return {got.value == rest.size(), platform::Error()};
}

namespace {

// Whether the key of `an` bytes at `a` comes before the one of `bn` bytes
// at `b`, as keys compare (CompareKeys), without a call: the keys of a node are short (an
// entry's field names, tag numbers) or share a long prefix (the timestamp
// names of entries), and eight bytes at a time settle those.
bool keyBefore(const char* a, size_t an, const char* b, size_t bn) {
  const size_t n = std::min(an, bn);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y;
    }
  }
  for (; i < n; i++) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return an < bn;
}

bool keyBefore(std::string_view a, std::string_view b) {
  return keyBefore(a.data(), a.size(), b.data(), b.size());
}

// What checking the elements of an image found.
struct ElementCheck {
  size_t outside;  // the first element reaching outside the image; count when none
  bool inOrder;    // the keys before it ascend
};

// One pass over the elements of a leaf image whose header says `count`
// elements fit in it: each key is compared with the one before once both
// are known to lie inside.
ElementCheck checkLeafElements(const char* image, size_t size, size_t count) {
  const char* previous = image;
  size_t previousSize = 0;
  bool inOrder = true;
  for (size_t i = 0, pos = kPageHeaderSize; i < count; i++, pos += kElementSize) {
    const char* e = image + pos;
    const uint64_t keyAt = pos + uint64_t{GetU32(e + 4)};
    const uint32_t keySize = GetU32(e + 8);
    if (keyAt + keySize + GetU32(e + 12) > size) return {i, inOrder};
    const char* key = image + keyAt;
    // Nearly always the first bytes differ and decide.
    if (previousSize != 0 && keySize != 0 && previous[0] != key[0]) {
      inOrder &= static_cast<unsigned char>(previous[0]) < static_cast<unsigned char>(key[0]);
    } else if (i > 0) {
      inOrder &= keyBefore(previous, previousSize, key, keySize);
    }
    previous = key;
    previousSize = keySize;
  }
  return {count, inOrder};
}

// The first element of a branch image whose key reaches outside it; count
// when none does. Its keys are checked once its page run is known to hold a
// branch (CheckKeyOrder): an inline image must be a leaf, and says so first.
size_t firstBranchElementOutside(const char* image, size_t size, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const uint64_t pos = kPageHeaderSize + i * kElementSize;
    const char* e = image + pos;
    if (pos + GetU32(e) + GetU32(e + 4) > size) return i;
  }
  return count;
}

// What is wrong with an image, the first of these that applies.
enum class Fault { kNone, kTooShort, kKind, kEmptyBranch, kElementsBeyond, kOutside, kOrder };
struct ImageCheck {
  Fault fault;
  size_t element;  // kOutside: which
};

// Every check of ValidateNodeImage, without words: a walk checks each page
// it reads, and words are only needed for one that fails.
ImageCheck checkImage(const char* image, size_t size) {
  if (size < kPageHeaderSize) return {Fault::kTooShort, 0};
  const uint16_t flags = GetU16(image + 8), count = GetU16(image + 10);
  if (flags != kBranchPage && flags != kLeafPage) return {Fault::kKind, 0};
  const bool leaf = flags == kLeafPage;
  if (!leaf && count == 0) return {Fault::kEmptyBranch, 0};
  if (kPageHeaderSize + uint64_t{count} * kElementSize > size) return {Fault::kElementsBeyond, 0};
  const ElementCheck c = leaf ? checkLeafElements(image, size, count)
                              : ElementCheck{firstBranchElementOutside(image, size, count), true};
  if (c.outside < count) return {Fault::kOutside, c.outside};
  if (!c.inOrder) return {Fault::kOrder, 0};
  return {Fault::kNone, 0};
}

platform::Error keysOutOfOrder(std::string_view where) {
  return Damaged(std::string(where) + ": keys out of order");
}

}  // namespace

bool NodeImageSound(const char* image, size_t size) {
  return checkImage(image, size).fault == Fault::kNone;
}

platform::Error ValidateNodeImage(const char* image, size_t size, std::string_view where) {
  auto damaged = [&](const std::string& what) { return Damaged(std::string(where) + ": " + what); };
  const ImageCheck c = checkImage(image, size);
  switch (c.fault) {
    case Fault::kNone:
      return platform::Error();
    case Fault::kTooShort:
      return damaged("image too short");
    case Fault::kKind:
      return damaged("kind " + std::to_string(GetU16(image + 8)) +
                     " where a branch or leaf belongs");
    case Fault::kEmptyBranch:
      return damaged("empty branch");
    case Fault::kElementsBeyond:
      return damaged("elements beyond the page");
    case Fault::kOutside:
      return damaged("element " + std::to_string(c.element) + " lies outside the page");
    case Fault::kOrder:
      break;
  }
  return keysOutOfOrder(where);
}

size_t NodeImageUsed(const char* image, size_t size) {
  if (size < kPageHeaderSize) return size;
  const PageHeader h = ReadPageHeader(image);
  if (h.flags != kBranchPage && h.flags != kLeafPage) return size;
  const uint64_t elems_end = kPageHeaderSize + uint64_t{h.count} * kElementSize;
  if (h.count == 0) return kPageHeaderSize;
  if (elems_end > size) return size;
  const uint64_t pos = elems_end - kElementSize;
  const char* e = image + pos;
  const uint64_t end = h.flags == kLeafPage ? pos + GetU32(e + 4) + GetU32(e + 8) + GetU32(e + 12)
                                            : pos + GetU32(e) + GetU32(e + 4);
  return end > size ? size : std::max(end, elems_end);
}

platform::Error CheckKeyOrder(const NodeView& view, std::string_view where) {
  const size_t n = view.count();
  if (n == 0) return platform::Error();
  std::string_view previous = view.key(0);
  for (size_t i = 1; i < n; i++) {
    const std::string_view key = view.key(i);
    if (!keyBefore(previous, key)) return keysOutOfOrder(where);
    previous = key;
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
