/*
 * Reads stored bucket trees in two ways that share the same binary searches. A lookup goes from
 * the root to one leaf through pages the transaction keeps, so the text it finds outlives the
 * call. A LeafWalk instead holds the path from the root as a stack of frames and reads into one
 * buffer per level, so its seek, when used, must come before the first nextLeaf. Both start from a
 * root that is already read, which for a nested bucket FromValue finds in a page run or inside the
 * element value itself.
 */
#include "store/kv/bucket_view.h"

#include <string>

#include "store/kv/damaged.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

// The first element of a node whose key is >= key.
size_t LowerBound(const NodeView& v, std::string_view key) {
  // Keys before lo are < key and keys from hi on are >= key. With keys a, c, e and key d, lo goes
  // to 2 and hi to 2, giving e; a key past the last gives count().
  size_t lo = 0, hi = v.count();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (v.key(mid) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// On a branch, the element whose child holds key: the last whose key is
// <= key, else the first.
size_t ChildIndex(const NodeView& v, std::string_view key) {
  // Finds the first key greater than key, then steps back one. With b, f, m and key g that is m at
  // 2, so child 1 is taken.
  size_t lo = 0, hi = v.count();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (key < v.key(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo == 0 ? 0 : lo - 1;
}

}  // namespace

LeafWalk::LeafWalk(Tx* tx, NodeView root) : tx_(tx) { frames_[0] = Frame{root.data, root.size, 0}; }

Result<bool> LeafWalk::nextLeaf(NodeView* leaf, size_t* first) {
  // A later call drops the leaf frame and moves its parent on. Once depth_ is 0 it stays there, so
  // calls after the end keep returning false.
  if (!started_) {
    started_ = true;
    if (depth_ == 0) depth_ = 1;  // else seek() has placed the frames
  } else if (depth_ > 0 && --depth_ > 0) {
    frames_[depth_ - 1].i++;  // past the leaf handed out last
  }
  while (depth_ > 0) {
    Frame& f = frames_[depth_ - 1];
    const NodeView v = f.view();
    if (v.leaf()) {
      *leaf = v;
      *first = f.i;
      return Result<bool>{true, {}};
    }
    if (f.i >= v.count()) {
      // This branch is used up, so the parent moves past it; its index had stayed on this child
      // during the whole descent.
      if (--depth_ > 0) frames_[depth_ - 1].i++;
      continue;
    }
    if (depth_ >= kMaxDepth) {
      return Result<bool>{false, Damaged("tree deeper than " + std::to_string(kMaxDepth))};
    }
    // A tree reaches each page once; more pages than the state has means
    // branches that share children or loop.
    if (++pages_ > tx_->meta_.hwm) {
      return Result<bool>{
          false, Damaged("a tree reaches page " + std::to_string(v.child(f.i)) + " twice")};
    }
    // Reading a sibling overwrites only this level's buffer, so the frames above stay readable.
    // Slot 0 goes unused because the root came already read.
    const size_t level = static_cast<size_t>(depth_);
    if (buffers_.size() <= level) buffers_.resize(level + 1);
    auto run = tx_->readRunInto(v.child(f.i), buffers_[level]);
    if (!run.ok()) return Result<bool>{false, run.err};
    frames_[depth_] = Frame{run.value.data, run.value.size, 0};
    depth_++;
  }
  return Result<bool>{false, {}};
}

Error LeafWalk::seek(std::string_view key) {
  int depth = 0;
  for (;;) {
    Frame& f = frames_[depth];
    const NodeView v = f.view();
    if (v.leaf() || v.count() == 0) {  // an empty branch ends the walk at once
      f.i = LowerBound(v, key);
      break;
    }
    // Keeps the write to frames_[++depth] within the array, whose last index is 63.
    if (depth + 1 >= kMaxDepth) {
      return Damaged("tree deeper than " + std::to_string(kMaxDepth));
    }
    // The index stays on the child taken, so nextLeaf later resumes with the sibling after it.
    f.i = ChildIndex(v, key);
    if (++pages_ > tx_->meta_.hwm) {
      return Damaged("a tree reaches page " + std::to_string(v.child(f.i)) + " twice");
    }
    const size_t level = static_cast<size_t>(depth) + 1;
    if (buffers_.size() <= level) buffers_.resize(level + 1);
    auto run = tx_->readRunInto(v.child(f.i), buffers_[level]);
    if (!run.ok()) return run.err;
    frames_[++depth] = Frame{run.value.data, run.value.size, 0};
  }
  // started_ is still false, so the first nextLeaf hands out this leaf instead of stepping past
  // it.
  depth_ = depth + 1;
  return Error();
}

BucketView BucketView::FromValue(Tx* tx, std::string_view value, PageBuffer* buf) {
  if (value.size() < kBucketHeaderSize) return BucketView(Damaged("short bucket header"));
  // A root of 0 means the bucket has no page of its own and its image follows the header.
  const pgid_t root = GetU64(value.data());
  if (root != 0) {
    auto run = buf ? tx->readRunInto(root, *buf, kNestedPrefix) : tx->readRun(root);
    if (!run.ok()) return BucketView(std::move(run.err));
    return BucketView(tx, run.value);
  }
  const std::string_view image = value.substr(kBucketHeaderSize);
  // The detailed validation runs only after this check fails, to say why.
  if (!NodeImageSound(image.data(), image.size())) {
    return BucketView(ValidateNodeImage(image.data(), image.size(), "inline bucket"));
  }
  // A well-formed image can still be a branch, which an inline bucket may not be.
  if (ReadPageHeader(image.data()).flags != kLeafPage) {
    return BucketView(Damaged("inline bucket: inline page is not a leaf"));
  }
  return BucketView(tx, NodeView{image.data(), image.size()});
}

size_t BucketView::lowerBound(const NodeView& leaf, std::string_view key) {
  return LowerBound(leaf, key);
}

Result<NodeView> BucketView::seek(std::string_view key, size_t* index, bool* found) const {
  if (!err_.ok()) return Result<NodeView>{{}, err_};
  NodeView v = root_;
  for (int depth = 0; !v.leaf(); depth++) {
    // No pages are counted here; the depth limit alone ends a descent through branches that loop.
    if (depth >= LeafWalk::kMaxDepth) {
      return Result<NodeView>{{},
                              Damaged("tree deeper than " + std::to_string(LeafWalk::kMaxDepth))};
    }
    auto run = tx_->readRun(v.child(ChildIndex(v, key)));
    if (!run.ok()) return run;
    v = run.value;
  }
  *index = LowerBound(v, key);
  *found = *index < v.count() && v.key(*index) == key;
  return Result<NodeView>{v, {}};
}

Result<std::optional<std::string_view>> BucketView::Get(std::string_view key) const {
  using R = Result<std::optional<std::string_view>>;
  size_t i = 0;
  bool found = false;
  auto leaf = seek(key, &i, &found);
  if (!leaf.ok()) return R{std::nullopt, leaf.err};
  // A nested bucket under this key counts as absent, not as an error.
  if (!found || (leaf.value.flags(i) & kBucketElement)) return R{std::nullopt, {}};
  return R{leaf.value.value(i), {}};
}

Result<std::optional<BucketView>> BucketView::GetBucket(std::string_view name) const {
  using R = Result<std::optional<BucketView>>;
  size_t i = 0;
  bool found = false;
  auto leaf = seek(name, &i, &found);
  if (!leaf.ok()) return R{std::nullopt, leaf.err};
  if (!found || !(leaf.value.flags(i) & kBucketElement)) return R{std::nullopt, {}};
  // Without a buffer the root page is kept by the transaction, so the returned view stays valid
  // after this call.
  BucketView nested = FromValue(tx_, leaf.value.value(i));
  if (!nested.err_.ok()) return R{std::nullopt, nested.err_};
  return R{nested, {}};
}

}  // namespace kavo::store::kv
