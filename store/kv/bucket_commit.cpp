// The commit side of a bucket: merging nodes that became small, the inline
// rule, and writing changed nodes to newly allocated page runs.
#include <algorithm>

#include "store/kv/bucket.h"
#include "store/kv/damaged.h"
#include "store/kv/db.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

size_t MinElements(bool leaf) { return leaf ? 1 : 2; }

}  // namespace

void Bucket::freeNodePage(Node* n) {
  if (n->pgid == 0) return;
  nodes_.erase(n->pgid);
  tx_->freeRun(n->pgid, uint64_t{n->overflow} + 1);
  n->pgid = 0;
}

bool Bucket::inlineable() const {
  const Node* n = root_node_;
  if (!n || !n->leaf) return false;
  size_t size = kPageHeaderSize;
  for (const Inode& in : n->inodes) {
    if (in.flags & kBucketElement) return false;
    size += Node::ElementSize(true, in);
  }
  return size <= tx_->meta_.page_size / 4;
}

// Merges a node that lost elements into a neighbour when it became small:
// below a quarter page, or fewer elements than a node of its kind should
// hold. A root branch left with one child gives way to that child.
Error Bucket::rebalanceNode(Node* n) {
  const size_t page = tx_->meta_.page_size;
  for (;;) {
    n->unbalanced = false;
    if (n->size() > page / 4 && n->inodes.size() > MinElements(n->leaf)) return Error();
    Node* parent = n->parent;
    if (!parent) {
      if (n->leaf || n->inodes.size() != 1) return Error();
      auto child = childNode(n, 0);
      if (!child.ok()) return child.err;
      Node* c = child.value;
      n->leaf = c->leaf;
      n->inodes = std::move(c->inodes);
      n->children = std::move(c->children);
      for (Node* g : n->children) g->parent = n;
      c->removed = true;
      freeNodePage(c);
      continue;  // the new root may be a one-child branch again
    }
    if (n->inodes.empty()) {
      parent->del(n->key);
      parent->removeChild(n);
      n->removed = true;
      freeNodePage(n);
      n = parent;
      continue;
    }
    size_t i = parent->lowerBound(n->key);
    if (i >= parent->inodes.size() || parent->inodes[i].key != n->key) {
      return Damaged("branch does not name its child");
    }
    if (parent->inodes.size() < 2) return Error();  // nothing to merge with
    Node* target = n;
    Node* source = nullptr;
    if (i == 0) {
      auto right = childNode(parent, 1);
      if (!right.ok()) return right.err;
      source = right.value;
    } else {
      auto left = childNode(parent, i - 1);
      if (!left.ok()) return left.err;
      target = left.value;
    }
    if (!source) source = n;
    if (source->leaf != target->leaf) return Damaged("siblings of different kinds");
    for (Inode& in : source->inodes) target->inodes.push_back(std::move(in));
    for (Node* g : source->children) {
      g->parent = target;
      target->children.push_back(g);
    }
    source->inodes.clear();
    source->children.clear();
    parent->del(source->key);
    parent->removeChild(source);
    source->removed = true;
    freeNodePage(source);
    n = parent;
  }
}

Error Bucket::rebalance() {
  std::vector<Node*> all;
  all.reserve(nodes_.size() + 1);
  for (auto& [id, n] : nodes_) all.push_back(n);
  if (root_node_ && root_node_->pgid == 0) all.push_back(root_node_);
  // Deterministic order, so that equal work gives equal files.
  std::sort(all.begin(), all.end(), [](const Node* a, const Node* b) { return a->key < b->key; });
  for (Node* n : all) {
    if (n->unbalanced && !n->removed) {
      if (Error err = rebalanceNode(n); !err.ok()) return err;
    }
  }
  return Error();
}

// Splits n into nodes that each fit a page, filling each to about half a
// page so that later inserts seldom split again.
std::vector<Node*> Bucket::split(Node* n) {
  const size_t page = tx_->meta_.page_size;
  std::vector<Node*> pieces{n};
  const size_t min = MinElements(n->leaf);
  if (n->size() <= page && n->inodes.size() <= kMaxElements) return pieces;
  if (n->inodes.size() < 2 * min) return pieces;
  const size_t threshold = page / 2;
  std::vector<Inode> all = std::move(n->inodes);
  n->inodes.clear();
  Node* cur = n;
  size_t cur_size = kPageHeaderSize;
  for (size_t i = 0; i < all.size(); i++) {
    size_t es = Node::ElementSize(n->leaf, all[i]);
    bool room_left = all.size() - i >= min;
    if (cur->inodes.size() >= min && room_left &&
        (cur_size + es > threshold || cur->inodes.size() >= kMaxElements)) {
      Node* next = tx_->newNode();
      next->leaf = n->leaf;
      next->parent = n->parent;
      pieces.push_back(next);
      cur = next;
      cur_size = kPageHeaderSize;
    }
    cur->inodes.push_back(std::move(all[i]));
    cur_size += es;
  }
  return pieces;
}

Error Bucket::spillNode(Node* n) {
  if (n->spilled) return Error();
  std::vector<Node*> kids = n->children;
  // Children in key order, so that page ids follow the keys.
  std::sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return a->key < b->key; });
  for (Node* k : kids) {
    if (Error err = spillNode(k); !err.ok()) return err;
  }
  n->children.clear();
  std::vector<Node*> pieces = split(n);
  Node* parent = n->parent;
  Node* new_root = nullptr;
  if (!parent && pieces.size() > 1) {
    new_root = tx_->newNode();
    new_root->leaf = false;
    parent = new_root;
    for (Node* p : pieces) {
      p->parent = new_root;
      new_root->children.push_back(p);
    }
  }
  const uint64_t page = tx_->meta_.page_size;
  for (Node* p : pieces) {
    freeNodePage(p);
    if (parent && p->inodes.empty()) return Damaged("empty node below a branch");
    uint64_t size = p->size();
    uint64_t count = size / page + 1;
    auto id = tx_->allocate(count);
    if (!id.ok()) return id.err;
    std::string buf(count * page, '\0');
    p->encode(buf.data(), id.value, static_cast<uint32_t>(count - 1));
    tx_->dirty_[id.value] = std::move(buf);
    p->pgid = id.value;
    p->overflow = static_cast<uint32_t>(count - 1);
    p->spilled = true;
    if (parent) {
      const std::string& first = p->inodes[0].key;
      std::string old_key = (p == n && !p->key.empty()) ? p->key : first;
      parent->put(old_key, first, "", id.value, 0);
      p->key = first;
    }
  }
  if (new_root) return spillNode(new_root);
  return Error();
}

Error Bucket::spill() {
  // Nested buckets first: their new element values go into this bucket.
  for (auto& [name, child] : children_) {
    if (Error err = child->spill(); !err.ok()) return err;
    if (!child->root_node_) continue;  // unchanged: keeps its stored form
    if (Error err = putElement(name, child->value_, kBucketElement); !err.ok()) return err;
  }
  if (!root_node_) return Error();
  if (Error err = rebalance(); !err.ok()) return err;
  std::string header(kBucketHeaderSize, '\0');
  PutU64(header.data() + 8, sequence_);
  if (parent_ && inlineable()) {
    freeNodePage(root_node_);
    root_ = 0;
    std::string image(root_node_->size(), '\0');
    root_node_->encode(image.data(), 0, 0);
    value_ = header + image;
    return Error();
  }
  if (Error err = spillNode(root_node_); !err.ok()) return err;
  while (root_node_->parent) root_node_ = root_node_->parent;
  root_ = root_node_->pgid;
  PutU64(header.data(), root_);
  value_ = header;
  return Error();
}

}  // namespace kavo::store::kv
