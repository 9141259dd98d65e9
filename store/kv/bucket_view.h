#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "store/kv/node.h"
#include "store/kv/page.h"

namespace kavo::store::kv {

using platform::Error;
using platform::Result;

class Tx;

// Walks the leaf elements of a stored tree in key order: each page is read
// once, into a buffer of its level that the walk reuses for the next page
// of that level, so a walk over a large bucket keeps neither the pages nor
// a copy of them. A damaged tree ends the walk with an error: one deeper
// than any this store writes, or one that reaches more pages than the
// file holds (branches that share or loop).
class LeafWalk {
 public:
  // The tree whose root is page `root`, or the inline image `image` when
  // root is 0.
  LeafWalk(Tx* tx, pgid_t root, NodeView image);

  // The next element: false at the end. `leaf` and `index` are valid until
  // the next call.
  Result<bool> next(NodeView* leaf, size_t* index);

  static constexpr int kMaxDepth = 64;

 private:
  struct Frame {
    NodeView view;
    size_t i = 0;
  };
  Tx* tx_;
  pgid_t root_;
  bool started_ = false;
  int depth_ = 0;  // frames in use
  uint64_t pages_ = 0;
  std::array<Frame, kMaxDepth> frames_;
  std::vector<PageBuffer> buffers_;  // one per level, made when first needed
};

// A read-only look at a bucket as the state of a read-only transaction
// stores it (Bucket::View). Reading through it allocates nothing of its
// own. The texts it gives point into the transaction's pages: valid until
// the transaction ends, except those handed to a ForEach or ForEachBucket
// callback, and the views made from them, which are valid during that call
// only.
//
// What cannot be read is an error of the call that met it; unlike Bucket
// lookups it is not kept by the transaction, so the rest of the state stays
// readable (a listing can leave out one damaged entry and go on).
class BucketView {
 public:
  // No bucket: every call fails.
  BucketView() : err_("no bucket") {}

  // The view of a nested bucket from its element value (header, and the
  // page image when inline). A value that is no bucket gives a view whose
  // every call fails with why.
  static BucketView FromValue(Tx* tx, std::string_view value);
  // The view of a tree rooted at page root (0: inline image `image`).
  BucketView(Tx* tx, pgid_t root, NodeView image) : tx_(tx), root_(root), image_(image) {}

  // The plain value of key; none when absent or naming a nested bucket.
  Result<std::optional<std::string_view>> Get(std::string_view key) const;

  // The nested bucket name; none when absent or a plain value.
  Result<std::optional<BucketView>> GetBucket(std::string_view name) const;

  // Visits every key in ascending byte order with its value, none for a
  // nested bucket: fn(std::string_view, std::optional<std::string_view>)
  // returning Error. Stops at and returns the first error of fn or of
  // reading.
  template <typename Fn>
  Error ForEach(Fn&& fn) const {
    return walk([&](const NodeView& leaf, size_t i) -> Error {
      std::optional<std::string_view> value;
      if (!(leaf.flags(i) & kBucketElement)) value = leaf.value(i);
      return fn(leaf.key(i), value);
    });
  }

  // Visits every nested bucket in ascending byte order of names:
  // fn(std::string_view name, const BucketView& bucket) returning Error.
  template <typename Fn>
  Error ForEachBucket(Fn&& fn) const {
    return walk([&](const NodeView& leaf, size_t i) -> Error {
      if (!(leaf.flags(i) & kBucketElement)) return Error();
      return fn(leaf.key(i), FromValue(tx_, leaf.value(i)));
    });
  }

 private:
  explicit BucketView(Error err) : err_(std::move(err)) {}

  // The leaf element where key is or would be, with found set when it is.
  Result<NodeView> seek(std::string_view key, size_t* index, bool* found) const;

  template <typename Fn>
  Error walk(Fn&& fn) const {
    if (!err_.ok()) return err_;
    LeafWalk w(tx_, root_, image_);
    NodeView leaf;
    size_t i = 0;
    for (;;) {
      Result<bool> more = w.next(&leaf, &i);
      if (!more.ok()) return more.err;
      if (!more.value) return Error();
      if (Error err = fn(leaf, i); !err.ok()) return err;
    }
  }

  Tx* tx_ = nullptr;
  pgid_t root_ = 0;
  NodeView image_;
  Error err_;  // why this is no readable bucket
};

}  // namespace kavo::store::kv
