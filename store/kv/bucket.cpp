/*
 * Looks up, changes and walks one bucket, a search tree whose root is either a page or a small
 * image held in the bucket itself. Reads go down through Ref, which takes the changed node where
 * there is one and the page image otherwise, so a transaction sees its own writes. Changes go
 * through leafFor, which loads the path to a leaf as Nodes and records them in nodes_ and
 * root_node_; commit later works from those members. Public operations check the state of the
 * transaction first and hand failures of a tree walk to noteReadError.
 */
#include "store/kv/bucket.h"

#include <unordered_set>

#include "store/kv/damaged.h"
#include "store/kv/db.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

// No tree this store writes comes near this depth; a damaged file whose
// branches point in a circle stops here instead of looping.
constexpr int kMaxTreeDepth = 64;

// The root and sequence fields stay zero, and openChild takes a zero root as inline. The page
// image after the header is a leaf without entries, so a lookup in a new bucket finds nothing and
// reads no page.
std::string EmptyBucketValue() {
  std::string v(kEmptyInlineBucketSize, '\0');
  WritePageHeader(v.data() + kBucketHeaderSize, PageHeader{0, kLeafPage, 0, 0});
  return v;
}

}  // namespace

// One node on the way from a bucket's root to a leaf: in memory when the
// transaction changed it, else a view over its page image.
struct Bucket::Ref {
  Node* node = nullptr;
  NodeView view;

  bool leaf() const { return node ? node->leaf : view.leaf(); }
  size_t count() const { return node ? node->inodes.size() : view.count(); }
  std::string_view key(size_t i) const { return node ? node->inodes[i].key : view.key(i); }
  std::string_view value(size_t i) const {
    return node ? std::string_view(node->inodes[i].value) : view.value(i);
  }
  uint32_t flags(size_t i) const { return node ? node->inodes[i].flags : view.flags(i); }
  pgid_t child(size_t i) const { return node ? node->inodes[i].child : view.child(i); }

  size_t lowerBound(std::string_view k) const {
    size_t lo = 0, hi = count();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (key(mid) < k) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  // Gives the last entry whose key is not above k. With keys b, f and m, looking for g ends with
  // lo = 2 and gives child 1. Looking for a ends with lo = 0 and gives child 0, so a key below all
  // others still goes to the leftmost subtree.
  size_t childIndex(std::string_view k) const {
    size_t lo = 0, hi = count();  // first key > k
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (k < key(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo == 0 ? 0 : lo - 1;
  }
};

Bucket::Bucket(Tx* tx, Bucket* parent, std::string name)
    : tx_(tx), parent_(parent), name_(std::move(name)) {}

Bucket::~Bucket() = default;

// Get and GetBucket turn a failure here into none or null, while ForEach and View return it.
Error Bucket::readCheck() const {
  if (tx_->closed_) return Error("tx closed");
  if (!tx_->read_error_.ok()) return tx_->read_error_;
  if (deleted_) return Error::NotFound("bucket not found");
  return Error();
}

Error Bucket::writeCheck() const {
  if (tx_->closed_) return Error("tx closed");
  if (!tx_->writable_) return Error("tx not writable");
  if (!tx_->read_error_.ok()) return tx_->read_error_;
  if (deleted_) return Error::NotFound("bucket not found");
  return Error();
}

// nodes_ has to be asked before the page: a parent entry keeps the old page id until spillNode
// replaces it, while the changed contents live in the Node filed under that id.
Result<Bucket::Ref> Bucket::refFor(pgid_t id) {
  auto it = nodes_.find(id);
  if (it != nodes_.end()) return Result<Ref>{Ref{it->second, {}}, {}};
  auto run = tx_->readRun(id);
  if (!run.ok()) return Result<Ref>{{}, run.err};
  return Result<Ref>{Ref{nullptr, run.value}, {}};
}

Result<Bucket::Ref> Bucket::rootRef() {
  // This test must come first. A changed inline bucket still has root_ == 0, and inline_ still
  // holds the contents from before the change.
  if (root_node_) return Result<Ref>{Ref{root_node_, {}}, {}};
  if (root_ == 0) return Result<Ref>{Ref{nullptr, NodeView{inline_.data(), inline_.size()}}, {}};
  return refFor(root_);
}

// Works on Refs alone and creates no Node, so a lookup does not mark the bucket as changed. On a
// miss, *flags and *value keep what the caller put there.
Error Bucket::seek(std::string_view key, bool* found, uint32_t* flags, std::string* value) {
  auto ref = rootRef();
  if (!ref.ok()) return ref.err;
  Ref r = ref.value;
  for (int depth = 0; !r.leaf(); depth++) {
    if (depth >= kMaxTreeDepth) return Damaged("tree deeper than " + std::to_string(kMaxTreeDepth));
    if (r.count() == 0) return Damaged("empty branch");
    auto next = refFor(r.child(r.childIndex(key)));
    if (!next.ok()) return next.err;
    r = next.value;
  }
  size_t i = r.lowerBound(key);
  *found = i < r.count() && r.key(i) == key;
  if (*found) {
    *flags = r.flags(i);
    if (value) value->assign(r.value(i));
  }
  return Error();
}

// The stored value starts with the root page id, with the sequence at byte 8; a zero root means
// that a page image follows the header. The child is entered in children_ only after these checks
// pass, so a later call cannot pick up one that failed them.
Result<Bucket*> Bucket::openChild(std::string_view name, std::string_view value) {
  auto it = children_.find(name);
  if (it != children_.end()) return Result<Bucket*>{it->second, {}};
  std::string where = "bucket \"" + std::string(name) + "\"";
  if (value.size() < kBucketHeaderSize) return Fail<Bucket*>(Damaged(where + ": short header"));
  pgid_t root = GetU64(value.data());
  Bucket* b = tx_->newBucket(this, std::string(name));
  b->root_ = root;
  b->sequence_ = GetU64(value.data() + 8);
  if (root == 0) {
    // A copy is needed because value may be a local string of the caller, as in GetBucket, while
    // views over inline_ outlive this call.
    b->inline_.assign(value.substr(kBucketHeaderSize));
    if (Error err = ValidateNodeImage(b->inline_.data(), b->inline_.size(), where); !err.ok()) {
      return Result<Bucket*>{nullptr, err};
    }
    if (ReadPageHeader(b->inline_.data()).flags != kLeafPage) {
      return Fail<Bucket*>(Damaged(where + ": inline page is not a leaf"));
    }
  }
  children_.emplace(std::string(name), b);
  return Result<Bucket*>{b, {}};
}

Bucket* Bucket::GetBucket(std::string_view name) {
  if (!readCheck().ok()) return nullptr;
  // An opened child may hold changes that reach its element only in spill, so reading the stored
  // value again could give an outdated bucket.
  auto it = children_.find(name);
  if (it != children_.end()) return it->second;
  bool found = false;
  uint32_t flags = 0;
  std::string value;
  if (!tx_->noteReadError(seek(name, &found, &flags, &value)).ok()) return nullptr;
  if (!found || !(flags & kBucketElement)) return nullptr;
  auto child = openChild(name, value);
  if (!tx_->noteReadError(child.err).ok()) return nullptr;
  return child.value;
}

Result<Bucket*> Bucket::CreateBucket(std::string_view name) {
  if (Error err = writeCheck(); !err.ok()) return Result<Bucket*>{nullptr, err};
  if (name.empty()) return Fail<Bucket*>(Error::InvalidArgument("bucket name required"));
  bool found = false;
  uint32_t flags = 0;
  if (Error err = tx_->noteReadError(seek(name, &found, &flags, nullptr)); !err.ok())
    return Result<Bucket*>{nullptr, err};
  if (found) {
    return Fail<Bucket*>(Error::InvalidArgument((flags & kBucketElement) ? "bucket already exists"
                                                                         : "incompatible value"));
  }
  // The element enters this tree first, then the child is opened from the same bytes, just like a
  // stored bucket. It starts inline; spill decides at commit whether it stays so.
  std::string value = EmptyBucketValue();
  if (Error err = tx_->noteReadError(putElement(name, value, kBucketElement)); !err.ok()) {
    return Result<Bucket*>{nullptr, err};
  }
  return openChild(name, value);
}

Result<Bucket*> Bucket::CreateBucketIfNotExists(std::string_view name) {
  if (Error err = writeCheck(); !err.ok()) return Result<Bucket*>{nullptr, err};
  if (name.empty()) return Fail<Bucket*>(Error::InvalidArgument("bucket name required"));
  auto it = children_.find(name);
  if (it != children_.end()) return Result<Bucket*>{it->second, {}};
  bool found = false;
  uint32_t flags = 0;
  std::string value;
  if (Error err = tx_->noteReadError(seek(name, &found, &flags, &value)); !err.ok())
    return Result<Bucket*>{nullptr, err};
  if (found) {
    if (!(flags & kBucketElement))
      return Fail<Bucket*>(Error::InvalidArgument("incompatible value"));
    auto child = openChild(name, value);
    (void)tx_->noteReadError(child.err);
    return child;
  }
  return CreateBucket(name);
}

Error Bucket::DeleteBucket(std::string_view name) {
  if (Error err = writeCheck(); !err.ok()) return err;
  bool found = false;
  uint32_t flags = 0;
  std::string value;
  if (Error err = tx_->noteReadError(seek(name, &found, &flags, &value)); !err.ok()) return err;
  if (!found) return Error::NotFound("bucket not found");
  if (!(flags & kBucketElement)) return Error::InvalidArgument("incompatible value");
  // The order matters: freeTree needs the opened child, whose tree may differ from the stored
  // value, so marking and erasing come after it. The element goes last, and a failure to free
  // leaves it in place.
  auto it = children_.find(name);
  if (Error err = tx_->noteReadError(freeTree(it != children_.end() ? it->second : nullptr, value));
      !err.ok())
    return err;
  if (it != children_.end()) {
    it->second->markDeleted();
    children_.erase(it);
  }
  return tx_->noteReadError(removeElement(name));
}

std::optional<std::string> Bucket::Get(std::string_view key) {
  if (!readCheck().ok()) return std::nullopt;
  bool found = false;
  uint32_t flags = 0;
  std::string value;
  if (!tx_->noteReadError(seek(key, &found, &flags, &value)).ok()) return std::nullopt;
  if (!found || (flags & kBucketElement)) return std::nullopt;
  return value;
}

Error Bucket::Put(std::string_view key, std::string_view value) {
  if (Error err = writeCheck(); !err.ok()) return err;
  if (key.empty()) return Error::InvalidArgument("key required");
  if (key.size() > kMaxKeySize) return Error::InvalidArgument("key too large");
  if (value.size() > kMaxValueSize) return Error::InvalidArgument("value too large");
  bool found = false;
  uint32_t flags = 0;
  // Looking before writing keeps a plain value from replacing the element of a nested bucket,
  // which would lose the root of its tree.
  if (Error err = tx_->noteReadError(seek(key, &found, &flags, nullptr)); !err.ok()) return err;
  if (found && (flags & kBucketElement)) return Error::InvalidArgument("incompatible value");
  return tx_->noteReadError(putElement(key, value, 0));
}

Error Bucket::Delete(std::string_view key) {
  if (Error err = writeCheck(); !err.ok()) return err;
  bool found = false;
  uint32_t flags = 0;
  if (Error err = tx_->noteReadError(seek(key, &found, &flags, nullptr)); !err.ok()) return err;
  // Leaving here for an absent key avoids removeElement, whose descent would set root_node_ and
  // make commit rewrite a bucket that did not change.
  if (!found) return Error();
  if (flags & kBucketElement) return Error::InvalidArgument("incompatible value");
  return tx_->noteReadError(removeElement(key));
}

Error Bucket::ForEach(
    const std::function<Error(std::string_view, std::optional<std::string_view>)>& fn) {
  if (Error err = readCheck(); !err.ok()) return err;
  auto root = rootRef();
  if (!root.ok()) return tx_->noteReadError(root.err);
  struct Frame {
    Ref ref;
    size_t i;
  };
  // The stack holds the path from the root, each frame with the index it has reached. A branch
  // moves to its next child only when the frame above it is popped, so leaves come up in key
  // order.
  std::vector<Frame> stack{{root.value, 0}};
  std::unordered_set<pgid_t> seen;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.ref.count()) {
      stack.pop_back();
      if (!stack.empty()) stack.back().i++;
      continue;
    }
    if (f.ref.leaf()) {
      std::optional<std::string_view> value;
      // A nested bucket leaves value unset, which fn can tell apart from a plain value of length
      // zero.
      if (!(f.ref.flags(f.i) & kBucketElement)) value = f.ref.value(f.i);
      if (Error err = fn(f.ref.key(f.i), value); !err.ok()) return err;
      f.i++;
      continue;
    }
    if (stack.size() >= kMaxTreeDepth)
      return tx_->noteReadError(Damaged("tree deeper than " + std::to_string(kMaxTreeDepth)));
    // Each page once: branches of a damaged file that share children would
    // otherwise make the visit grow without bound.
    if (!seen.insert(f.ref.child(f.i)).second) {
      return tx_->noteReadError(
          Damaged("page " + std::to_string(f.ref.child(f.i)) + " is reached twice"));
    }
    auto child = refFor(f.ref.child(f.i));
    if (!child.ok()) return tx_->noteReadError(child.err);
    // This may move the frames and leave f dangling, so f must not be used after it; the next
    // round takes the top again.
    stack.push_back({child.value, 0});
  }
  return Error();
}

Result<BucketView> Bucket::View() {
  if (Error err = readCheck(); !err.ok()) return Result<BucketView>{BucketView(), err};
  // Past this test no Node can hold changes, since the operations that create them need a writable
  // transaction. That is why root_ and inline_ are enough below.
  if (tx_->writable_) return Result<BucketView>{BucketView(), Error("tx writable")};
  if (root_ == 0) {
    return Result<BucketView>{BucketView(tx_, NodeView{inline_.data(), inline_.size()}), {}};
  }
  auto run = tx_->readRun(root_);
  if (!run.ok()) return Result<BucketView>{BucketView(), tx_->noteReadError(run.err)};
  return Result<BucketView>{BucketView(tx_, run.value), {}};
}

// Gives one Node per page: loading a page a second time would drop the changes made to the first
// copy. The new node joins parent->children so that spillNode reaches it, and keeps the parent's
// key for it so that commit can find its entry there. The overflow count tells freeNodePage how
// many pages to release.
Result<Node*> Bucket::nodeFor(pgid_t id, Node* parent, std::string_view key) {
  auto it = nodes_.find(id);
  if (it != nodes_.end()) return Result<Node*>{it->second, {}};
  auto run = tx_->readRun(id);
  if (!run.ok()) return Result<Node*>{nullptr, run.err};
  Node* n = tx_->newNode();
  n->load(run.value);
  n->pgid = id;
  n->overflow = ReadPageHeader(run.value.data).overflow;
  n->parent = parent;
  n->key.assign(key);
  if (parent) parent->children.push_back(n);
  nodes_.emplace(id, n);
  return Result<Node*>{n, {}};
}

// An inline root has no page id to be filed under, so root_node_ alone holds it and nodes_ does
// not. Once root_node_ is set, spill treats the bucket as changed.
Result<Node*> Bucket::rootNode() {
  if (root_node_) return Result<Node*>{root_node_, {}};
  if (root_ == 0) {
    Node* n = tx_->newNode();
    n->load(NodeView{inline_.data(), inline_.size()});
    root_node_ = n;
    return Result<Node*>{n, {}};
  }
  auto n = nodeFor(root_, nullptr, "");
  if (n.ok()) root_node_ = n.value;
  return n;
}

Result<Node*> Bucket::childNode(Node* parent, size_t index) {
  const Inode& in = parent->inodes[index];
  return nodeFor(in.child, parent, in.key);
}

// Loads each node from the root down, not just the leaf, because a leaf written to a new page at
// commit changes its parent's entry, and so on up to the root.
Result<Node*> Bucket::leafFor(std::string_view key) {
  auto r = rootNode();
  if (!r.ok()) return r;
  Node* n = r.value;
  for (int depth = 0; !n->leaf; depth++) {
    if (depth >= kMaxTreeDepth || n->inodes.empty()) return Fail<Node*>(Damaged("bad branch"));
    auto c = childNode(n, n->childIndex(key));
    if (!c.ok()) return c;
    n = c.value;
  }
  return Result<Node*>{n, {}};
}

Error Bucket::putElement(std::string_view key, std::string_view value, uint32_t flags) {
  auto leaf = leafFor(key);
  if (!leaf.ok()) return leaf.err;
  // The old and the new key are the same here; spillNode passes two different ones when the first
  // key of a child has moved. The zero is the child page, which a leaf entry does not have.
  leaf.value->put(key, key, value, 0, flags);
  return Error();
}

Error Bucket::removeElement(std::string_view key) {
  auto leaf = leafFor(key);
  if (!leaf.ok()) return leaf.err;
  // The leaf may be left small or empty; merging waits for rebalance at commit.
  leaf.value->del(key);
  return Error();
}

// Reaches the opened descendants, the only ones callers can hold pointers to. The objects stay
// alive with the transaction, so such a pointer still works and its operations report the bucket
// as not found.
void Bucket::markDeleted() {
  deleted_ = true;
  for (auto& [name, child] : children_) child->markDeleted();
  children_.clear();
}

}  // namespace kavo::store::kv
