/*
 * Walks the buckets from the root page and passes values, bucket names and damage to the visitor,
 * going on past what it cannot read. page() reads a run for node(), whose branch elements lead
 * back to page() and whose bucket elements lead to nested(), which goes to page() or, for an
 * inline bucket, to node(). path_ names the bucket being read, while seen_ and depth_ end the
 * recursion on damaged trees.
 */
#include "store/kv/readable_walk.h"

#include <unordered_set>

#include "store/kv/damaged.h"
#include "store/kv/node.h"
#include "store/kv/page.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {

class ReadableWalk {
 public:
  ReadableWalk(Tx& tx, const ReadableVisitor& v) : tx_(tx), v_(v) {}

  void Run() { page(tx_.meta_.root, std::nullopt, std::nullopt); }

 private:
  using Bound = std::optional<std::string>;
  static constexpr int kMaxDepth = 200;

  void lost(const Bound& from, const Bound& to, const platform::Error& why) {
    if (v_.damage) v_.damage(path_, from, to, why);
  }

  // The node run at id, holding the keys of [from, to) of the bucket at
  // path_.
  void page(pgid_t id, const Bound& from, const Bound& to) {
    // A damaged branch may lead back to a page on its own way down, or
    // down a chain deeper than any tree of this format.
    if (depth_ >= kMaxDepth) {
      lost(from, to, Damaged("pages nested too deep"));
      return;
    }
    // Kept for the whole walk, so a page shared by two buckets is read once. A page refused above
    // for depth is not marked and may still be read by a shorter way.
    if (!seen_.insert(id).second) {
      lost(from, to, Damaged("page " + std::to_string(id) + " reached twice"));
      return;
    }
    auto run = tx_.readRun(id);
    if (!run.ok()) {
      lost(from, to, run.err);
      return;
    }
    depth_++;
    node(run.value, "page " + std::to_string(id), from, to);
    depth_--;
  }

  void node(const NodeView& view, const std::string& where, const Bound& from, const Bound& to) {
    for (size_t i = 0; i < view.count(); i++) {
      if (!view.leaf()) {
        // Keys b and m with open bounds give [open, m) and [m, open). The first child takes from,
        // since lookups of keys below b go there too.
        Bound lower = i == 0 ? from : Bound(std::string(view.key(i)));
        Bound upper = i + 1 < view.count() ? Bound(std::string(view.key(i + 1))) : to;
        page(view.child(i), lower, upper);
        continue;
      }
      const std::string_view key = view.key(i);
      if (!(view.flags(i) & kBucketElement)) {
        if (v_.value) v_.value(path_, key, view.value(i));
        continue;
      }
      if (v_.bucket) v_.bucket(path_, key);
      // Pushed after the bucket call, which gets the parent's path.
      path_.emplace_back(key);
      nested(view.value(i), where);
      path_.pop_back();
    }
  }

  // The bucket whose element value is `value`; path_ names it.
  void nested(std::string_view value, const std::string& where) {
    auto bad = [&](const std::string& what) {
      lost(std::nullopt, std::nullopt, Damaged(where + ": " + what));
    };
    if (value.size() < kBucketHeaderSize) return bad("short bucket header");
    const pgid_t root = GetU64(value.data());
    if (root != 0) return page(root, std::nullopt, std::nullopt);
    // Must outlive node(), whose view points into it.
    const std::string image(value.substr(kBucketHeaderSize));
    const std::string inner = where + " inline bucket";
    if (platform::Error err = ValidateNodeImage(image.data(), image.size(), inner); !err.ok()) {
      return lost(std::nullopt, std::nullopt, err);
    }
    NodeView view{image.data(), image.size()};
    // ValidateNodeImage accepts a branch as well.
    if (!view.leaf()) return bad("inline bucket that is not a leaf");
    node(view, inner, std::nullopt, std::nullopt);
  }

  Tx& tx_;
  const ReadableVisitor& v_;
  std::vector<std::string> path_;
  std::unordered_set<pgid_t> seen_;
  int depth_ = 0;
};

platform::Error WalkReadable(Tx& tx, const ReadableVisitor& visitor) {
  if (tx.closed()) return platform::Error("tx closed");
  // Damage reaches the visitor only; the result is success even then.
  ReadableWalk(tx, visitor).Run();
  return platform::Error();
}

}  // namespace kavo::store::kv
