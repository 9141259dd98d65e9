#pragma once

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
  // The tree whose root node, already read, is `root`.
  LeafWalk(Tx* tx, NodeView root);

  // Before the first next(): starts the walk at the first element whose
  // key is >= key. Only the pages on the way down to it are read.
  Error seek(std::string_view key);

  // The next leaf and the first of its elements to visit (0, or where seek
  // placed the walk; count() when none is left in it): false at the end.
  // `leaf` is valid until the next call.
  Result<bool> nextLeaf(NodeView* leaf, size_t* first);

  static constexpr int kMaxDepth = 64;

 private:
  // Left uninitialised until used: a walk is made for every small bucket
  // read, and most need one frame of the 64.
  struct Frame {
    const char* data;
    size_t size;
    size_t i;
    NodeView view() const { return NodeView{data, size}; }
  };
  Tx* tx_;
  bool started_ = false;
  int depth_ = 0;  // frames in use
  uint64_t pages_ = 0;
  Frame frames_[kMaxDepth];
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
  // What is read first of a nested bucket's root page into a buffer: an
  // entry of kavo's with three tags takes about 300 bytes of it.
  static constexpr size_t kNestedPrefix = 512;

  // No bucket: every call fails.
  BucketView() : err_("no bucket") {}

  // The view of a nested bucket from its element value (header, and the
  // page image when inline). The root page of a bucket that has pages is
  // read into `buf` when given (the view is then valid while buf is not
  // reused; a node that ends early is read only as far as kNestedPrefix
  // covers it), else kept by the transaction. A value that is no bucket, or a
  // root page that cannot be read, gives a view whose every call fails with
  // why.
  static BucketView FromValue(Tx* tx, std::string_view value, PageBuffer* buf = nullptr);
  // The view of a tree whose root node, already read, is `root`.
  BucketView(Tx* tx, NodeView root) : tx_(tx), root_(root) {}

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
      const NodeView::LeafElement e = leaf.leafElement(i);
      return fn(e.key, e.bucket() ? std::nullopt : std::optional<std::string_view>(e.value));
    });
  }

  // True when the whole bucket is one leaf (inline, or one page run): the
  // texts ForEach gives then stay valid as long as the view.
  bool OneLeaf() const { return err_.ok() && root_.leaf(); }
  // When OneLeaf(), its elements, values and nested buckets together: at
  // least as many as ForEach gives values for. 0 otherwise.
  size_t OneLeafElements() const { return OneLeaf() ? root_.count() : 0; }

  // The view of the nested bucket whose element value ForEachElement gave.
  BucketView Nested(std::string_view value) const { return FromValue(tx_, value); }

  // Visits every element in ascending key order:
  // fn(std::string_view key, std::string_view value, bool bucket) returning
  // Error, where for a nested bucket value is its element value (Nested).
  template <typename Fn>
  Error ForEachElement(Fn&& fn) const {
    return walk([&](const NodeView& leaf, size_t i) -> Error {
      const NodeView::LeafElement e = leaf.leafElement(i);
      return fn(e.key, e.value, e.bucket());
    });
  }

  // Visits every nested bucket in ascending byte order of names:
  // fn(std::string_view name, const BucketView& bucket) returning Error.
  // The root page of each is read into one buffer that the next reuses, so
  // a walk over many buckets keeps none of their pages; a small bucket
  // fills only the start of its page, and only that much is read.
  template <typename Fn>
  Error ForEachBucket(Fn&& fn) const {
    return ForEachBucketIn({}, std::nullopt, fn);
  }

  // ForEachBucket over the nested buckets whose names are at least `from`
  // and, when `before` is given, less than `before`. The walk seeks to
  // `from`: pages that hold only names before it are not read, nor any
  // after `before`.
  template <typename Fn>
  Error ForEachBucketIn(std::string_view from, std::optional<std::string_view> before,
                        Fn&& fn) const {
    PageBuffer nestedRoot;
    return walkIn(from, before, [&](const NodeView& leaf, size_t i) -> Error {
      const NodeView::LeafElement e = leaf.leafElement(i);
      if (!e.bucket()) return Error();
      return fn(e.key, FromValue(tx_, e.value, &nestedRoot));
    });
  }

 private:
  explicit BucketView(Error err) : err_(std::move(err)) {}

  // The leaf element where key is or would be, with found set when it is.
  Result<NodeView> seek(std::string_view key, size_t* index, bool* found) const;

  template <typename Fn>
  Error walk(Fn&& fn) const {
    return walkIn({}, std::nullopt, fn);
  }

  // walk over the elements whose keys are in [from, before); no seek for
  // an empty `from`, no end for no `before`. A bucket of one leaf, as most
  // nested ones are, is visited without a LeafWalk.
  template <typename Fn>
  Error walkIn(std::string_view from, std::optional<std::string_view> before, Fn&& fn) const {
    if (!err_.ok()) return err_;
    if (root_.leaf() && from.empty()) return visitLeaf(root_, 0, endBefore(root_, before), fn);
    LeafWalk w(tx_, root_);
    if (!from.empty()) {
      if (Error err = w.seek(from); !err.ok()) return err;
    }
    NodeView leaf;
    size_t first = 0;
    for (;;) {
      Result<bool> more = w.nextLeaf(&leaf, &first);
      if (!more.ok()) return more.err;
      if (!more.value) return Error();
      const size_t end = endBefore(leaf, before);
      Error err = visitLeaf(leaf, first, end, fn);
      if (!err.ok() || end < leaf.count()) return err;
    }
  }

  // fn(leaf, i) for the elements [first, end) of leaf.
  template <typename Fn>
  static Error visitLeaf(const NodeView& leaf, size_t first, size_t end, Fn& fn) {
    for (size_t i = first; i < end; ++i) {
      if (Error err = fn(leaf, i); !err.ok()) return err;
    }
    return Error();
  }

  // The first element of leaf whose key is not before `before`; count()
  // for none or no `before`. Inline: most walks have no `before`.
  static size_t endBefore(const NodeView& leaf, const std::optional<std::string_view>& before) {
    return before ? lowerBound(leaf, *before) : leaf.count();
  }
  static size_t lowerBound(const NodeView& leaf, std::string_view key);

  Tx* tx_ = nullptr;
  NodeView root_;  // the root node: a page run read, or an inline image
  Error err_;      // why this is no readable bucket
};

}  // namespace kavo::store::kv
