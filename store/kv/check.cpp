/*
 * Verifies a store file in two independent passes. One reads both meta slots straight from the
 * file and compares them with the record the transaction uses. The other marks the freelist's run
 * and the free ids, then walks the tree from the root with an explicit work list, marking each
 * page run as it is reached. Nested buckets, paged or inline, join the same list. The marks are
 * shared by all these steps, so a second claim on a page fails at once and a final count reveals
 * pages nobody claimed.
 */
#include "store/kv/check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/kv/damaged.h"
#include "store/kv/db.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {

class Checker {
 public:
  // With no stats from the caller the counts go to own_, so the walk never has to test for null.
  Checker(Tx& tx, CheckStats* stats) : tx_(tx), meta_(tx.meta_), stats_(stats ? stats : &own_) {}

  // Both slots hold a valid record of their own parity, and the other
  // slot's record is the one the file falls back on.
  static platform::Error MetaPages(Tx& tx) {
    if (tx.closed_) return platform::Error("tx closed");
    DB& db = *tx.db_;
    const uint64_t p = db.page_size_;
    Meta metas[2];
    Error errs[2];
    for (uint64_t slot = 0; slot < 2; slot++) {
      std::string page(kMetaPageBytes, '\0');
      auto got = db.file_->ReadAt(slot * p, page);
      if (!got.ok()) return got.err;
      PageHeader h = ReadPageHeader(page.data());
      metas[slot] = DecodeMeta(page.data() + kMetaOffset);
      // A short read leaves zeros in the buffer, so decoding above stays in bounds; the length is
      // tested first, so the cut is what gets reported.
      errs[slot] =
          got.value != page.size() ? Error("cut short") : ValidateMeta(page.data() + kMetaOffset);
      if (errs[slot].ok() && (h.id != slot || h.flags != kMetaPage)) {
        errs[slot] = Error("header of page id " + std::to_string(h.id) + ", kind " +
                           std::to_string(h.flags));
      }
      // The slot is the id's parity: transaction 7 belongs in slot 1, transaction 8 in slot 0.
      if (errs[slot].ok() && metas[slot].txid % 2 != slot) {
        errs[slot] =
            Error("transaction " + std::to_string(metas[slot].txid) + " in the wrong slot");
      }
      if (errs[slot].ok() && metas[slot].page_size != p) {
        errs[slot] = Error("page size " + std::to_string(metas[slot].page_size));
      }
    }
    const uint64_t cur = tx.meta_.txid % 2;
    const uint64_t other = 1 - cur;
    // The slot not in use is judged first, so when both are bad the message names this one.
    if (!errs[other].ok()) {
      // A torn or damaged record of a newer transaction hides that
      // transaction's changes; one of an older one only the fallback. A
      // record without the magic number is no record, nor is its id one.
      const bool newer = metas[other].magic == kMagic && metas[other].txid > tx.meta_.txid;
      return damaged("meta page " + std::to_string(other) + ": " + errs[other].message() +
                     (newer ? " (transaction " + std::to_string(metas[other].txid) +
                                  ", whose changes are not seen)"
                            : "") +
                     "; the file is read from meta page " + std::to_string(cur) + " (transaction " +
                     std::to_string(tx.meta_.txid) + ")");
    }
    if (!errs[cur].ok())
      return damaged("meta page " + std::to_string(cur) + ": " + errs[cur].message());
    // With slot 1 at transaction 7 in use, 6 in slot 0 passes and 8 fails: the transaction must be
    // reading the newest valid record.
    if (metas[other].txid >= metas[cur].txid) {
      return damaged("meta pages hold transactions " + std::to_string(metas[0].txid) + " and " +
                     std::to_string(metas[1].txid));
    }
    return platform::Error();
  }

  platform::Error Run() {
    if (tx_.closed_) return platform::Error("tx closed");
    DB* db = tx_.db_;
    // The division drops a partial last page: 40959 bytes of 4096-byte pages hold 9 whole pages,
    // so a mark of 10 fails.
    if (meta_.hwm > db->file_size_ / meta_.page_size) {
      return damaged("high-water mark beyond the end of the file");
    }
    seen_.clear();
    // The freelist data below comes from the handle, not the transaction, so both must describe
    // one state. With the handle at 7, a reader must be at 7 and a writer at 8.
    if (meta_.txid != db->meta_.txid + (tx_.writable_ ? 1 : 0)) {
      return damaged("the handle moved on since this transaction began");
    }
    // Marked while free_ is still empty, and before the free ids, so an id that lists the
    // freelist's own run as free is caught.
    if (Error err = mark(meta_.freelist, db->freelist_pages_, kReached); !err.ok()) return err;
    free_ = db->listedFree();
    for (pgid_t id : free_) {
      if (Error err = mark(id, 1, kFree); !err.ok()) return err;
    }
    stats_->free_pages = free_.size();
    stats_->pages = meta_.hwm;
    stats_->freelist_pages = db->freelist_pages_;
    stats_->page_size = meta_.page_size;
    work_.push_back(Item{meta_.root, {}, std::nullopt, std::nullopt});
    while (!work_.empty()) {
      // Moved out before the pop because visit pushes onto work_, which may reallocate and would
      // leave a reference dangling.
      Item item = std::move(work_.back());
      work_.pop_back();
      if (Error err = visit(item); !err.ok()) return err;
    }
    // mark counts a page once and only inside the range, so equality proves full coverage: a mark
    // of 10 needs pages 2 to 9, eight in all.
    if (marked_ < meta_.hwm - 2) {
      // Up to the first page not met: no further than the pages marked.
      for (pgid_t id = 2; id < meta_.hwm; id++) {
        if (!seen(id)) return damaged("page " + std::to_string(id) + " is neither in use nor free");
      }
    }
    return platform::Error();
  }

 private:
  enum State : uint8_t { kReached, kFree };
  // One bit per page, in chunks made when a page of theirs is first met: a
  // high-water mark that claims terabytes costs memory only for the pages
  // the check reaches.
  static constexpr uint64_t kChunkPages = uint64_t{1} << 15;
  using Chunk = std::vector<bool>;
  // A chunk that is absent means none of its pages was met. Page 40000 is bit 7232 of chunk 1.
  bool seen(pgid_t id) const {
    auto chunk = seen_.find(id / kChunkPages);
    return chunk != seen_.end() && chunk->second[id % kChunkPages];
  }
  // The range includes lower and excludes upper; an unset bound is open. The item owns its image,
  // so it does not depend on the parent's view.
  struct Item {
    pgid_t page;  // 0: image holds an inline bucket's page
    std::string image;
    std::optional<std::string> lower, upper;  // key range of this node
  };

  static platform::Error damaged(const std::string& what) { return Damaged(what); }

  // Claims count pages from id. Leaving the range ends the loop, so a huge count from a damaged
  // header stops at the high-water mark.
  platform::Error mark(pgid_t id, uint64_t count, State s) {
    for (uint64_t i = 0; i < count; i++) {
      pgid_t p = id + i;
      if (p < 2 || p >= meta_.hwm)
        return damaged("page " + std::to_string(p) + " outside [2, high-water mark)");
      if (seen(p)) {
        // Free ids are listed once each, after the freelist's own run: a
        // page met again while reaching was free when it was listed so.
        const bool was_free = s == kReached && std::binary_search(free_.begin(), free_.end(), p);
        // A tree page that is also on the freelist reads "is free and reached twice"; an id listed
        // twice reads "is listed as free again".
        return damaged("page " + std::to_string(p) + (was_free ? " is free and " : " is ") +
                       (s == kFree ? "listed as free again" : "reached twice"));
      }
      Chunk& chunk = seen_[p / kChunkPages];
      if (chunk.empty()) chunk.assign(kChunkPages, false);
      chunk[p % kChunkPages] = true;
      marked_++;
    }
    return platform::Error();
  }

  platform::Error visit(const Item& item) {
    NodeView view;
    if (item.page != 0) {
      auto r = tx_.readRun(item.page);
      if (!r.ok()) return r.err;
      view = r.value;
      const uint32_t overflow = ReadPageHeader(view.data).overflow;
      // Widened before adding 1, since the largest 32-bit overflow would wrap to 0 and mark
      // nothing. Marking before the children are queued also ends any cycle of page ids.
      if (Error err = mark(item.page, uint64_t{overflow} + 1, kReached); !err.ok()) return err;
      (view.leaf() ? stats_->leaf_pages : stats_->branch_pages)++;
      if (overflow > 0) stats_->overflow_runs++;
    } else {
      view = NodeView{item.image.data(), item.image.size()};
      if (Error err = ValidateNodeImage(view.data, view.size, "inline bucket"); !err.ok())
        return err;
      if (!view.leaf()) return damaged("inline bucket that is not a leaf");
    }
    const std::string where = item.page ? "page " + std::to_string(item.page) : "inline bucket";
    for (size_t i = 0; i < view.count(); i++) {
      std::string_view k = view.key(i);
      // Strictly ascending, so duplicate keys fail too.
      if (i > 0 && !(view.key(i - 1) < k)) return damaged(where + ": keys out of order");
      // A branch's first key may lie below the range because it is not used as a bound: its first
      // child inherits item.lower instead.
      if (item.lower && k < *item.lower && !(i == 0 && !view.leaf())) {
        return damaged(where + ": key below its branch's range");
      }
      if (item.upper && !(k < *item.upper))
        return damaged(where + ": key beyond its branch's range");
      if (!view.leaf()) {
        // In a branch ranged [c, t) with keys a, h and p, the children get [c, h), [h, p) and [p,
        // t).
        Item child{view.child(i),
                   {},
                   i == 0 ? item.lower : std::optional<std::string>(std::string(k)),
                   i + 1 < view.count() ? std::optional<std::string>(std::string(view.key(i + 1)))
                                        : item.upper};
        work_.push_back(std::move(child));
        continue;
      }
      if (!(view.flags(i) & kBucketElement)) {
        if (view.flags(i) != 0) return damaged(where + ": unknown element flags");
        continue;
      }
      // copyBucket in compaction keeps the same rule: a bucket with nested ones gets pages of its
      // own.
      if (item.page == 0) return damaged("inline bucket holding a nested bucket");
      std::string_view v = view.value(i);
      stats_->buckets++;
      if (v.size() < kBucketHeaderSize) return damaged(where + ": short bucket header");
      // A nonzero root names the bucket's page; zero means the page image follows the header in
      // this value.
      pgid_t root = GetU64(v.data());
      if (root != 0) {
        if (v.size() != kBucketHeaderSize)
          return damaged(where + ": bucket header of wrong length");
        // A nested bucket has its own key space, so the parent's bounds do not carry over.
        work_.push_back(Item{root, {}, std::nullopt, std::nullopt});
        continue;
      }
      std::string image(v.substr(kBucketHeaderSize));
      if (image.size() < kPageHeaderSize) return damaged(where + ": short inline bucket");
      size_t expected = kPageHeaderSize;
      NodeView iv{image.data(), image.size()};
      // Validated before the loop below reads keys and values through the image's element table.
      if (Error err = ValidateNodeImage(iv.data, iv.size, where + " inline bucket"); !err.ok())
        return err;
      for (size_t j = 0; j < iv.count(); j++) {
        expected += kElementSize + iv.key(j).size() + iv.value(j).size();
      }
      // An exact match, so neither spare bytes after the elements nor missing ones pass.
      if (image.size() != expected) return damaged(where + ": inline bucket of wrong length");
      // An inline bucket is rewritten whenever it changes, and then only
      // kept inline while it fits a quarter page.
      if (expected > meta_.page_size / 4) {
        return damaged(where + ": inline bucket larger than a quarter page");
      }
      stats_->inline_buckets++;
      work_.push_back(Item{0, std::move(image), std::nullopt, std::nullopt});
    }
    return platform::Error();
  }

  Tx& tx_;
  Meta meta_;
  CheckStats own_;
  CheckStats* stats_;
  std::map<uint64_t, Chunk> seen_;
  // The number of bits set in seen_, kept so that full coverage is tested without a scan.
  uint64_t marked_ = 0;
  std::vector<pgid_t> free_;  // ascending
  std::vector<Item> work_;
};

// A new Checker for each call, so marks, page count and work list start empty.
platform::Error CheckConsistency(Tx& tx, CheckStats* stats) { return Checker(tx, stats).Run(); }

platform::Error CheckMetaPages(Tx& tx) { return Checker::MetaPages(tx); }

}  // namespace kavo::store::kv
