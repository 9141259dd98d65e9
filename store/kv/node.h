#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "store/kv/page.h"

namespace kavo::store::kv {

// A read-only view over a validated branch or leaf image: a page run read
// from the file, or the page image of an inline bucket. Every element's
// key and value lie inside the image (ValidateNodeImage).
// Inline: walks call these for every element they visit.
struct NodeView {
  const char* data = nullptr;
  size_t size = 0;

  bool leaf() const { return GetU16(data + 8) == kLeafPage; }
  size_t count() const { return GetU16(data + 10); }
  uint32_t flags(size_t i) const { return leaf() ? GetU32(elem(i)) : 0; }
  std::string_view key(size_t i) const {
    assert(i < count());
    const char* e = elem(i);
    return inside(leaf() ? std::string_view(e + GetU32(e + 4), GetU32(e + 8))
                         : std::string_view(e + GetU32(e), GetU32(e + 4)));
  }
  // The empty text on a branch.
  std::string_view value(size_t i) const {
    if (!leaf()) return std::string_view();
    assert(i < count());
    const char* e = elem(i);
    return inside(std::string_view(e + GetU32(e + 4) + GetU32(e + 8), GetU32(e + 12)));
  }
  pgid_t child(size_t i) const { return GetU64(elem(i) + 8); }

  // A leaf element's flags, key and value, read at once: walks visit every
  // element of a leaf. REQUIRES: leaf().
  struct LeafElement {
    uint32_t flags;
    std::string_view key, value;
    bool bucket() const { return (flags & kBucketElement) != 0; }
  };
  LeafElement leafElement(size_t i) const {
    assert(leaf() && i < count());
    const char* e = elem(i);
    const char* key = e + GetU32(e + 4);
    const uint32_t keySize = GetU32(e + 8);
    return LeafElement{GetU32(e), inside(std::string_view(key, keySize)),
                       inside(std::string_view(key + keySize, GetU32(e + 12)))};
  }

 private:
  const char* elem(size_t i) const { return data + kPageHeaderSize + i * kElementSize; }
  std::string_view inside(std::string_view text) const {
    assert(text.data() >= data && text.data() + text.size() <= data + size);
    return text;
  }
};

// Bytes read from the file. Not zero-filled when made: every byte a reader
// looks at has been read into it first.
struct PageBuffer {
  std::unique_ptr<char[]> data;
  size_t size = 0;      // bytes in use
  size_t capacity = 0;  // bytes allocated

  // Makes room for n bytes, keeping the first `keep` of those held, and
  // sets size to n.
  char* reserve(size_t n, size_t keep = 0) {
    if (n > capacity) {
      auto bigger = std::make_unique_for_overwrite<char[]>(n);
      if (keep > 0) std::memcpy(bigger.get(), data.get(), keep);
      data = std::move(bigger);
      capacity = n;
    }
    size = n;
    return data.get();
  }
};

// Reads bytes [from, to) of the page run that starts at file offset `at`
// into `buf`, grown to `to` bytes with its first `from` kept. True when
// all of them came, false when the file ends first.
platform::Result<bool> ReadRunBytes(platform::File& file, uint64_t at, PageBuffer& buf, size_t from,
                                    size_t to);

// Checks that image (size bytes) is a branch or leaf whose elements and
// their keys and values all lie inside it, and for a leaf that its keys
// ascend (CheckKeyOrder). where names the image in the error ("database
// damaged: <where>: ..."); an element outside the image is reported before
// keys out of order.
platform::Error ValidateNodeImage(const char* image, size_t size, std::string_view where);

// Whether ValidateNodeImage finds nothing wrong with image, without making
// the error: for the pages of a walk, nearly all of which are sound.
bool NodeImageSound(const char* image, size_t size);

// How much of a branch or leaf image of `size` bytes its header and last
// element reach, the whole of a sound node as this store writes it (keys
// and values in element order): size when they reach past it or the image
// is no node. A damaged node whose other elements reach further fails
// ValidateNodeImage on the shorter image, and is then read whole.
size_t NodeImageUsed(const char* image, size_t size);

// Lookups and writes take a node's keys for sorted: keys that are not
// strictly ascending (as unsigned bytes) are damage, not something to
// search or change. ValidateNodeImage checks it for leaves; page runs of
// branches are checked with this. REQUIRES: the image passed
// ValidateNodeImage.
platform::Error CheckKeyOrder(const NodeView& view, std::string_view where);

struct Inode {
  uint32_t flags = 0;  // leaf element flags
  std::string key;
  std::string value;  // leaf only
  pgid_t child = 0;   // branch only
};

// A branch or leaf node changed in memory by a read-write transaction.
// Owned by the transaction.
struct Node {
  bool leaf = true;
  pgid_t pgid = 0;        // page run it was read from; 0 when it has none
  uint32_t overflow = 0;  // that run's overflow count
  std::string key;        // the parent's element key for this node
  Node* parent = nullptr;
  std::vector<Inode> inodes;
  std::vector<Node*> children;  // children held in memory
  bool unbalanced = false;      // lost elements since it was read
  bool spilled = false;
  bool removed = false;  // merged away

  // 16 + the sum over elements of 16 + key size + value size (0 on a branch).
  size_t size() const;
  static size_t ElementSize(bool leaf, const Inode& in) {
    return kElementSize + in.key.size() + (leaf ? in.value.size() : 0);
  }
  // First element whose key is >= key.
  size_t lowerBound(std::string_view key) const;
  // Branch: the element whose child holds key (last key <= key, else 0).
  size_t childIndex(std::string_view key) const;
  // Sets the element found at old_key (or inserts one at new_key's place).
  void put(std::string_view old_key, std::string_view new_key, std::string_view value, pgid_t child,
           uint32_t flags);
  void del(std::string_view key);
  void removeChild(Node* child);
  // Copies the elements of a validated image.
  void load(const NodeView& view);
  // Writes header and elements into buf (size() bytes at least, zeroed).
  void encode(char* buf, pgid_t id, uint32_t overflow) const;
};

}  // namespace kavo::store::kv
