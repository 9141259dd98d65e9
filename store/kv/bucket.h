#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "store/kv/bucket_view.h"
#include "store/kv/page.h"

namespace kavo::store::kv {

using platform::Error;
using platform::Fail;
using platform::Result;

class Tx;
struct Node;

// A bucket: an ordered map from byte-string keys to either a plain value
// or a nested bucket. Keys compare as unsigned bytes, a prefix first.
//
// Owned by its Tx; valid until the Tx object is destroyed (see Tx). Once
// the transaction has ended, lookups give none and every other operation
// fails with "tx closed". A bucket deleted within the transaction (itself
// or an ancestor) gives none and "bucket not found" from then on.
//
// Errors of the operations that change a bucket are checked in this order:
//   Put:          "tx closed", "tx not writable", "key required",
//                 "key too large" (over 32768 bytes),
//                 "value too large" (over 2147483646 bytes),
//                 "incompatible value" (key names a nested bucket);
//   CreateBucket: "tx closed", "tx not writable", "bucket name required",
//                 then "bucket already exists" or "incompatible value"
//                 (name holds a plain value);
//   DeleteBucket: "tx closed", "tx not writable", "bucket not found",
//                 "incompatible value";
//   Delete:       "tx closed", "tx not writable", "incompatible value".
// Reading damaged pages gives an error starting "database damaged:". The
// first error met reading the file is kept by the transaction
// (Tx::read_error()); from then on every operation but a lookup fails with
// it, checked after "tx not writable", and lookups give none.
class Bucket {
 public:
  Bucket(const Bucket&) = delete;
  Bucket& operator=(const Bucket&) = delete;
  ~Bucket();

  // The nested bucket name; null when absent, when name holds a plain
  // value, when the transaction has ended, or when it cannot be read: then
  // Tx::read_error() holds why, and null does not mean absent.
  Bucket* GetBucket(std::string_view name);

  // Creates an empty nested bucket name (stored inline, as a 32-byte value).
  Result<Bucket*> CreateBucket(std::string_view name);

  // The existing nested bucket name, or a new empty one. Errors as
  // CreateBucket, less "bucket already exists".
  Result<Bucket*> CreateBucketIfNotExists(std::string_view name);

  // Deletes the nested bucket name with every bucket nested in it, freeing
  // all their pages at commit.
  Error DeleteBucket(std::string_view name);

  // The value of key; none when absent, when key names a nested bucket,
  // when the transaction has ended, or when it cannot be read: then
  // Tx::read_error() holds why, and none does not mean absent.
  std::optional<std::string> Get(std::string_view key);

  // Sets key to value, replacing an earlier plain value.
  Error Put(std::string_view key, std::string_view value);

  // Removes the plain key; absent keys are no error.
  Error Delete(std::string_view key);

  // Visits every key in ascending byte order with its value, or none for a
  // key naming a nested bucket. Stops at and returns the first error of fn
  // or of reading. The views are valid during the call only. fn must not
  // change this bucket.
  Error ForEach(
      const std::function<Error(std::string_view key, std::optional<std::string_view> value)>& fn);

  // This bucket as stored, to read without copies (see BucketView).
  // Read-only transactions only, since a read-write one may hold changes
  // the stored state does not show yet: "tx writable" there. Other errors
  // as Get.
  Result<BucketView> View();

  // The bucket's sequence number, carried unchanged by this store.
  uint64_t sequence() const { return sequence_; }

 private:
  friend class Tx;

  Bucket(Tx* tx, Bucket* parent, std::string name);

  // One node on the way from the root of the tree to a leaf.
  struct Ref;
  Error readCheck() const;
  Error writeCheck() const;
  Result<Ref> refFor(pgid_t id);
  Result<Ref> rootRef();
  Result<Bucket*> openChild(std::string_view name, std::string_view value);
  Error seek(std::string_view key, bool* found, uint32_t* flags, std::string* value);
  Result<Node*> nodeFor(pgid_t id, Node* parent, std::string_view key);
  Result<Node*> rootNode();
  Result<Node*> childNode(Node* parent, size_t index);
  Result<Node*> leafFor(std::string_view key);
  Error putElement(std::string_view key, std::string_view value, uint32_t flags);
  Error removeElement(std::string_view key);
  // Frees every page of the tree of the bucket `stored` (its element
  // value), or of `opened`, a child of this one opened in this transaction
  // (bucket_free.cpp).
  struct FreeWalk;
  Error freeTree(Bucket* opened, std::string_view stored);
  void markDeleted();
  // Commit (bucket_commit.cpp).
  void freeNodePage(Node* n);
  bool inlineable() const;
  Error rebalanceNode(Node* n);
  Error rebalance();
  std::vector<Node*> split(Node* n);
  Error spillNode(Node* n);
  Error spill();

  Tx* tx_;
  Bucket* parent_;
  std::string name_;
  bool deleted_ = false;
  pgid_t root_ = 0;  // 0: inline, image in inline_
  uint64_t sequence_ = 0;
  std::string inline_;                                    // page image of an inline bucket
  Node* root_node_ = nullptr;                             // the root once changed in memory
  std::unordered_map<pgid_t, Node*> nodes_;               // changed nodes by page
  std::map<std::string, Bucket*, std::less<>> children_;  // opened buckets
  std::string value_;                                     // the element value after spill
};

}  // namespace kavo::store::kv
