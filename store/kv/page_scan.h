#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "store/kv/node.h"
#include "store/kv/page.h"

namespace kavo::store::kv {

class DB;

// Reads the pages of a database file one run after another, whether or not
// any tree still reaches them: what salvage needs after a branch page, or
// the end of the file, is lost.
class PageScan {
 public:
  // `db` must stay open while the scan is used; nothing is written.
  explicit PageScan(DB& db) : db_(db) {}

  // Calls fn(id, leaf) for every leaf run from page 2 up to the high-water
  // mark or the end of the file, whichever comes first, but the freelist's
  // own run and the pages it lists (while it can be read: a handle opened
  // as if the freelist listed none scans them all). A run must be whole
  // inside the file and its elements inside the run; a leaf whose header
  // alone was hit (id, kind, count or overflow) is given with a header
  // rebuilt from its element table. Branches and runs that are none of
  // these are passed over. The view is valid during the call only.
  platform::Error ForEachLeaf(const std::function<void(pgid_t, const NodeView&)>& fn);

  // The sound branch or leaf run at page `id` (header checked as a tree
  // read checks it), copied; an empty text when there is none.
  std::string ReadNode(pgid_t id);

  // Leaf elements of a nested bucket (value begins with the bucket
  // header) in key order: an inline bucket's own image, else the leaves
  // of the tree at its root page, at most `depth` levels down. fn(key,
  // value, flags) as on a leaf. False when some part could not be read.
  bool ForEachInBucket(std::string_view bucket_value,
                       const std::function<void(std::string_view, std::string_view, uint32_t)>& fn,
                       int depth = 8);

 private:
  // The run at `id` as a node image, checked or rebuilt; empty when neither.
  std::string readRun(pgid_t id, uint64_t pages_in_file, bool rebuild);

  DB& db_;
};

}  // namespace kavo::store::kv
