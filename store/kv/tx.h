#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "store/kv/bucket.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/page.h"
#include "store/kv/page_reader.h"

namespace kavo::store::kv {

class DB;
struct Node;

// A transaction on an open DB: read-only, seeing the state at its
// beginning, or read-write, whose changes become durable only when Commit()
// returns no error. Made by DB::Begin (or DB::Update/View).
//
// Bucket pointers handed out by a Tx are owned by it and stay valid until
// the Tx object is destroyed; once the transaction has ended every
// operation on them fails with "tx closed" (lookups give none).
// Destroying a Tx that has not ended rolls it back.
//
// A page that cannot be read is never taken for an absent one: the first
// error a bucket operation meets reading the file (damage, "database
// damaged: ...", or the file's read error) is kept as read_error(). A lookup that meets it gives
// none or null; from then on every other operation on the transaction and
// its buckets fails with it (after "tx closed" and "tx not writable"),
// Commit() refuses, and DB::Update/View return it.
class Tx {
 public:
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  bool writable() const { return writable_; }
  // True once committed or rolled back (or its DB closed).
  bool closed() const { return closed_; }
  // This transaction's id: the current meta record's, plus one when
  // writable.
  uint64_t id() const { return meta_.txid; }
  // The first error met reading the file; empty while none. Kept after the
  // transaction has ended.
  const Error& read_error() const { return read_error_; }

  // The root bucket: its nested buckets are the file's top-level buckets.
  // Null once the transaction has ended.
  Bucket* Root();

  // The top-level bucket name; null when absent, when name holds a plain
  // value, when the transaction has ended, or when it cannot be read (see
  // read_error()).
  Bucket* GetBucket(std::string_view name);
  // Creates an empty top-level bucket. Errors as Bucket::CreateBucket.
  Result<Bucket*> CreateBucket(std::string_view name);
  // The existing top-level bucket name, or a new empty one.
  Result<Bucket*> CreateBucketIfNotExists(std::string_view name);
  // Deletes the top-level bucket name with everything nested in it.
  // Errors as Bucket::DeleteBucket.
  Error DeleteBucket(std::string_view name);
  // Visits the top-level keys (bucket names) in ascending byte order.
  Error ForEach(
      const std::function<Error(std::string_view key, std::optional<std::string_view> value)>& fn);

  // Writes the changes: changed nodes to newly allocated pages, a new
  // freelist, growth of the file when needed, a data sync, then the meta
  // page of slot (id mod 2) and a data sync. Also a transaction that changed
  // nothing writes a freelist and a meta page. Errors: "tx closed",
  // "tx not writable", "managed tx commit not allowed" inside DB::Update,
  // read_error() when the transaction met one (nothing is written),
  // "file resize error: ...", "file sync error: ...", "mmap too large", the
  // file's write/sync errors, "database damaged: ..." for damage met on
  // the way. After any but the first three the transaction has ended, and
  // the file holds the previous state; only when writing or syncing the
  // meta page itself failed may the new state have reached the file (the
  // DB then reads its state back before the next transaction).
  Error Commit();

  // Discards every change; writes nothing. Does nothing once ended, or
  // inside DB::Update/View, which end the transaction themselves.
  void Rollback();

 private:
  friend class DB;
  friend class Bucket;
  friend class BucketView;
  friend class Checker;
  friend class LeafWalk;
  friend class ReadableWalk;

  Tx(DB* db, bool writable);

  Error checkOpen() const;
  // Keeps err as read_error() unless one is kept already; returns err.
  Error noteReadError(Error err);
  // Reads the branch or leaf run that starts at page id, checked against
  // the high-water mark, the file's length, its own page id and kind, and
  // with every element inside it. Runs are kept for the transaction: the
  // view stays valid until it ends.
  Result<NodeView> readRun(pgid_t id);
  // The same into `buf`, which is grown as needed and reused by the
  // caller, not kept: for walks that visit each page once. With a prefix
  // (at least a page header, less than a page), a pread reads only that
  // many bytes, and a window of a read-only transaction copies only what
  // the node's header and last element reach; when the node's elements all
  // lie within them the view is of those bytes: for nodes that seldom fill
  // their page.
  Result<NodeView> readRunInto(pgid_t id, PageBuffer& buf, size_t prefix = 0);
  // Bytes [from, to) of the run at file offset at into buf (reserved to
  // `to`, keeping what it held before from): true when all were there. A
  // read-only transaction reads through its PageReader.
  Result<bool> readRunBytes(uint64_t at, PageBuffer& buf, size_t from, size_t to);
  void end();

  // Page bookkeeping of a read-write transaction.
  Result<pgid_t> allocate(uint64_t count);
  void freeRun(pgid_t id, uint64_t count);
  // Hands the free ids back to the DB as they were at Begin: the runs
  // allocate took go back in.
  void returnFree();
  Error commitInner();
  Error writeFreelist(uint64_t* pages);
  Error grow();
  Error writePages();
  Error writeMeta();

  Node* newNode();
  Bucket* newBucket(Bucket* parent, std::string name);

  DB* db_;
  bool writable_;
  bool closed_ = false;
  bool managed_ = false;
  Error read_error_;
  Meta meta_;
  std::unique_ptr<Bucket> root_;
  std::vector<std::unique_ptr<Bucket>> buckets_;  // every bucket handed out
  std::vector<std::unique_ptr<Node>> nodes_;      // every node in memory
  std::unordered_map<pgid_t, PageBuffer> pages_;  // runs read
  PageReader reader_;                             // how a read-only one reads them
  // The DB's allocatable ids, ascending, held by a read-write transaction
  // from Begin until it commits or ends (returnFree).
  std::vector<pgid_t> free_;
  bool holds_free_ = false;
  std::vector<pgid_t> taken_;            // ids allocate took out of free_, in runs
  uint64_t mapped_size_ = 0;             // the DB's M as this transaction grows it
  std::vector<pgid_t> pending_;          // ids this transaction freed
  std::map<pgid_t, std::string> dirty_;  // runs to write, by first page
};

}  // namespace kavo::store::kv
