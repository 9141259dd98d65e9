// Freeing every page of a deleted bucket's tree.
#include <string>
#include <unordered_set>
#include <vector>

#include "store/kv/bucket.h"
#include "store/kv/damaged.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {

// Iterative, and every page at most once, so that a damaged file whose
// pages refer to each other can neither loop nor exhaust the stack. A
// bucket opened in this transaction is walked as it is now in memory (its
// changed nodes still name the pages they were read from); one never
// opened is walked as stored.
struct Bucket::FreeWalk {
  // A node still to visit.
  struct Work {
    Bucket* owner = nullptr;  // whose changed nodes apply; null: as stored
    Node* node = nullptr;
    pgid_t page = 0;
    std::string image;  // inline page image when node and page are unset
  };

  Tx& tx;
  std::vector<Work> work;
  std::unordered_set<pgid_t> seen;

  // The bucket `key` of `owner` (null: none opened), whose stored value is
  // `stored`: as opened when it was, else as stored.
  Error pushBucket(Bucket* owner, std::string_view key, std::string_view stored) {
    if (owner) {
      auto it = owner->children_.find(key);
      if (it != owner->children_.end()) {
        pushOpened(it->second);
        return Error();
      }
    }
    return pushStored(stored);
  }

  void pushOpened(Bucket* b) {
    if (b->root_node_) {
      work.push_back({b, b->root_node_, 0, {}});
    } else if (b->root_ != 0) {
      work.push_back({b, nullptr, b->root_, {}});
    } else {
      work.push_back({b, nullptr, 0, b->inline_});
    }
  }

  Error pushStored(std::string_view stored) {
    if (stored.size() < kBucketHeaderSize) return Damaged("short bucket header");
    pgid_t root = GetU64(stored.data());
    if (root != 0) {
      work.push_back({nullptr, nullptr, root, {}});
      return Error();
    }
    std::string image(stored.substr(kBucketHeaderSize));
    if (Error err = ValidateNodeImage(image.data(), image.size(), "inline bucket"); !err.ok()) {
      return err;
    }
    work.push_back({nullptr, nullptr, 0, std::move(image)});
    return Error();
  }

  Error freeRun(pgid_t id, uint64_t count) {
    if (!seen.insert(id).second) return Damaged("page " + std::to_string(id) + " is reached twice");
    tx.freeRun(id, count);
    return Error();
  }

  // A node changed in memory: its page, if it was read from one, and what
  // it refers to.
  Error visitNode(Bucket* owner, Node* n) {
    if (n->pgid != 0) {
      if (Error err = freeRun(n->pgid, uint64_t{n->overflow} + 1); !err.ok()) return err;
    }
    for (const Inode& in : n->inodes) {
      if (!n->leaf) {
        work.push_back({owner, nullptr, in.child, {}});
      } else if (in.flags & kBucketElement) {
        if (Error err = pushBucket(owner, in.key, in.value); !err.ok()) return err;
      }
    }
    return Error();
  }

  // A node as stored, on its page or inline: what it refers to.
  Error visitStored(Bucket* owner, const NodeView& view) {
    for (size_t i = 0; i < view.count(); i++) {
      if (!view.leaf()) {
        work.push_back({owner, nullptr, view.child(i), {}});
      } else if (view.flags(i) & kBucketElement) {
        if (Error err = pushBucket(owner, view.key(i), view.value(i)); !err.ok()) return err;
      }
    }
    return Error();
  }

  Error run() {
    while (!work.empty()) {
      Work w = std::move(work.back());
      work.pop_back();
      if (w.page != 0 && w.owner) {
        auto it = w.owner->nodes_.find(w.page);
        if (it != w.owner->nodes_.end()) w.node = it->second;
      }
      if (w.node) {
        if (Error err = visitNode(w.owner, w.node); !err.ok()) return err;
        continue;
      }
      if (w.page == 0) {
        if (Error err = visitStored(w.owner, NodeView{w.image.data(), w.image.size()}); !err.ok()) {
          return err;
        }
        continue;
      }
      auto r = tx.readRun(w.page);
      if (!r.ok()) return r.err;
      if (Error err = freeRun(w.page, uint64_t{ReadPageHeader(r.value.data).overflow} + 1);
          !err.ok()) {
        return err;
      }
      if (Error err = visitStored(w.owner, r.value); !err.ok()) return err;
    }
    return Error();
  }
};

Error Bucket::freeTree(Bucket* opened, std::string_view stored) {
  FreeWalk walk{*tx_, {}, {}};
  // The bucket itself, seen from this one as its parent.
  if (Error err = walk.pushBucket(opened ? this : nullptr,
                                  opened ? std::string_view(opened->name_) : "", stored);
      !err.ok()) {
    return err;
  }
  return walk.run();
}

}  // namespace kavo::store::kv
