#include "store/kv/tx.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <iterator>

#include "store/kv/damaged.h"
#include "store/kv/db.h"
#include "store/kv/freelist.h"
#include "store/kv/node.h"

namespace kavo::store::kv {
namespace {

constexpr uint64_t k16MiB = uint64_t{16} << 20;

// Why page id cannot be read: "page <id><what>". Made only then, out of the
// way of readRunInto, which a listing calls once per entry.
[[gnu::cold, gnu::noinline]] Result<NodeView> pageDamaged(pgid_t id, const std::string& what) {
  return Result<NodeView>{{}, Damaged("page " + std::to_string(id) + what)};
}

// The error of `check`, called with the page's name ("page <id>"): for a
// node image that failed a check made without one.
template <typename Check>
[[gnu::cold, gnu::noinline]] Result<NodeView> nodeDamaged(pgid_t id, Check check) {
  char name[32] = "page ";
  const auto end = std::to_chars(name + 5, name + sizeof name, id).ptr;
  return Result<NodeView>{{}, check(std::string_view(name, static_cast<size_t>(end - name)))};
}

}  // namespace

Tx::Tx(DB* db, bool writable)
    : db_(db), writable_(writable), meta_(db->meta_), reader_(db->options_.map_after_reads) {
  if (writable_) {
    meta_.txid++;
    db->releasePending();
    // Moved, not copied: a long list costs nothing per transaction.
    free_ = std::move(db->free_);
    db->free_.clear();
    holds_free_ = true;
    mapped_size_ = db->mapped_size_;
  }
  root_.reset(new Bucket(this, nullptr, ""));
  root_->root_ = meta_.root;
  root_->sequence_ = meta_.sequence;
}

Tx::~Tx() { end(); }

Error Tx::checkOpen() const { return closed_ ? Error("tx closed") : Error(); }

Error Tx::noteReadError(Error err) {
  if (!err.ok() && read_error_.ok()) read_error_ = err;
  return err;
}

void Tx::end() {
  if (closed_) return;
  closed_ = true;
  if (db_) {
    if (db_->rw_tx_ == this) db_->rw_tx_ = nullptr;
    db_->txs_.erase(std::remove(db_->txs_.begin(), db_->txs_.end(), this), db_->txs_.end());
  }
  if (holds_free_ && db_) returnFree();
  // The freelist run written, if any, lies at meta_.freelist (before
  // writeFreelist that is the old run, which is never written again).
  if (auto run = dirty_.find(meta_.freelist); db_ && run != dirty_.end()) {
    db_->freelist_run_ = std::move(run->second);
  }
  // The buffers go; the objects handed out stay until the Tx is destroyed.
  pages_.clear();
  reader_.release();
  dirty_.clear();
  free_.clear();
  taken_.clear();
  pending_.clear();
}

void Tx::returnFree() {
  // taken_ holds ascending runs in the order taken; sorted, the few ids
  // merge back in one pass.
  std::sort(taken_.begin(), taken_.end());
  MergeIds(&free_, taken_);
  db_->free_ = std::move(free_);
  holds_free_ = false;
}

void Tx::Rollback() {
  if (managed_) return;
  end();
}

Bucket* Tx::Root() { return closed_ ? nullptr : root_.get(); }

Bucket* Tx::GetBucket(std::string_view name) { return root_->GetBucket(name); }

Result<Bucket*> Tx::CreateBucket(std::string_view name) { return root_->CreateBucket(name); }

Result<Bucket*> Tx::CreateBucketIfNotExists(std::string_view name) {
  return root_->CreateBucketIfNotExists(name);
}

Error Tx::DeleteBucket(std::string_view name) { return root_->DeleteBucket(name); }

Error Tx::ForEach(
    const std::function<Error(std::string_view, std::optional<std::string_view>)>& fn) {
  return root_->ForEach(fn);
}

Node* Tx::newNode() {
  nodes_.push_back(std::make_unique<Node>());
  return nodes_.back().get();
}

Bucket* Tx::newBucket(Bucket* parent, std::string name) {
  buckets_.push_back(std::unique_ptr<Bucket>(new Bucket(this, parent, std::move(name))));
  return buckets_.back().get();
}

Result<NodeView> Tx::readRun(pgid_t id) {
  auto it = pages_.find(id);
  if (it != pages_.end())
    return Result<NodeView>{NodeView{it->second.data.get(), it->second.size}, {}};
  PageBuffer buf;
  auto view = readRunInto(id, buf);
  if (view.ok()) pages_.emplace(id, std::move(buf));
  return view;
}

Result<bool> Tx::readRunBytes(uint64_t at, PageBuffer& buf, size_t from, size_t to) {
  if (writable_) return ReadRunBytes(*db_->file_, at, buf, from, to);
  char* dst = buf.reserve(to, from) + from;
  return reader_.read(*db_->file_, at + from, dst, to - from, db_->file_size_);
}

Result<NodeView> Tx::readRunInto(pgid_t id, PageBuffer& buf, size_t prefix) {
  using R = Result<NodeView>;
  if (id < 2) return pageDamaged(id, " is a meta page where a node belongs");
  if (id >= meta_.hwm) return pageDamaged(id, " lies beyond the high-water mark");
  const uint64_t page = meta_.page_size;
  const uint64_t pages_in_file = db_->file_size_ / page;
  if (id >= pages_in_file) return pageDamaged(id, " lies beyond the end of the file");
  uint64_t at = 0;
  if (!PageOffset(id, page, &at)) return pageDamaged(id, " lies beyond any file");
  // Read into a buffer that is not zeroed first: a short read is damage,
  // and nothing past what was read is ever looked at. The start of the
  // first page: `first` bytes (at least a page header) by pread, or through
  // a window of a read-only transaction what the node uses of the page
  // (NodeImageUsed); first becomes the count read.
  size_t first = prefix >= kPageHeaderSize && prefix < page ? prefix : page;
  Result<bool> got;
  if (writable_) {
    got = ReadRunBytes(*db_->file_, at, buf, 0, first);
  } else {
    got = reader_.readUsed(*db_->file_, at, buf.reserve(page), page, first, db_->file_size_,
                           NodeImageUsed, &first);
    buf.size = first;
  }
  if (!got.ok()) return R{{}, std::move(got.err)};
  if (!got.value) return pageDamaged(id, " lies beyond the end of the file");
  PageHeader h = ReadPageHeader(buf.data.get());
  if (h.id != id) return pageDamaged(id, " holds page id " + std::to_string(h.id));
  if (h.flags != kBranchPage && h.flags != kLeafPage) {
    return pageDamaged(id,
                       " has kind " + std::to_string(h.flags) + " where a branch or leaf belongs");
  }
  const uint64_t run = uint64_t{h.overflow} + 1;
  if (run > meta_.hwm - id || run > pages_in_file - id) {
    return pageDamaged(id, ": overflow beyond the file's pages");
  }
  // The checks run without the page's name; one that fails is made again
  // with it.
  if (first < page) {
    if (NodeImageSound(buf.data.get(), first)) {
      const NodeView view{buf.data.get(), first};
      if (!view.leaf() && !CheckKeyOrder(view, {}).ok()) {
        return nodeDamaged(id, [&](std::string_view where) { return CheckKeyOrder(view, where); });
      }
      return R{view, {}};
    }
    // The node reaches past the prefix: the rest of its first page too.
    auto more = readRunBytes(at, buf, first, page);
    if (!more.ok()) return R{{}, more.err};
    if (!more.value) return pageDamaged(id, " lies beyond the end of the file");
  }
  if (run > 1) {
    auto more = readRunBytes(at, buf, page, run * page);
    if (!more.ok()) return R{{}, more.err};
    if (!more.value) return pageDamaged(id, " lies beyond the end of the file");
  }
  if (!NodeImageSound(buf.data.get(), buf.size)) {
    return nodeDamaged(id, [&](std::string_view where) {
      return ValidateNodeImage(buf.data.get(), buf.size, where);
    });
  }
  const NodeView view{buf.data.get(), buf.size};
  if (!view.leaf() && !CheckKeyOrder(view, {}).ok()) {
    return nodeDamaged(id, [&](std::string_view where) { return CheckKeyOrder(view, where); });
  }
  return R{view, {}};
}

Result<pgid_t> Tx::allocate(uint64_t count) {
  pgid_t first = 0;
  if (TakeRun(&free_, count, &first)) {
    assert(first >= 2 && first + count <= meta_.hwm);
    for (uint64_t i = 0; i < count; i++) taken_.push_back(first + i);
    return Result<pgid_t>{first, {}};
  }
  const uint64_t page = meta_.page_size;
  first = meta_.hwm;
  uint64_t needed = 0;
  if (count > kMaxFileBytes || !PageOffset(meta_.hwm + count + 1, page, &needed)) {
    return Result<pgid_t>{0, Error("mmap too large")};
  }
  meta_.hwm += count;
  assert(first >= 2 && first + count <= meta_.hwm);
  if (needed >= mapped_size_) {
    auto m = MappedSize(std::max(db_->file_size_, needed), meta_.page_size);
    if (!m.ok()) return Result<pgid_t>{0, m.err};
    mapped_size_ = m.value;
  }
  return Result<pgid_t>{first, {}};
}

void Tx::freeRun(pgid_t id, uint64_t count) {
  for (uint64_t i = 0; i < count; i++) pending_.push_back(id + i);
}

Error Tx::Commit() {
  if (closed_) return Error("tx closed");
  if (!writable_) return Error("tx not writable");
  if (managed_) return Error("managed tx commit not allowed");
  // What it changed may rest on a lookup that could not read the file.
  if (!read_error_.ok()) {
    end();
    return read_error_;
  }
  Error err = commitInner();
  end();
  return err;
}

Error Tx::commitInner() {
  if (Error err = root_->spill(); !err.ok()) return err;
  meta_.root = root_->root_;
  // The old freelist run is free once this state is in place.
  freeRun(meta_.freelist, db_->freelist_pages_);
  uint64_t pages = 0;
  const pgid_t old_hwm = meta_.hwm;
  if (Error err = writeFreelist(&pages); !err.ok()) return err;
  if (meta_.hwm > old_hwm) {
    if (Error err = grow(); !err.ok()) return err;
  }
  if (Error err = writePages(); !err.ok()) return err;
  if (Error err = writeMeta(); !err.ok()) {
    // The meta page may have reached the file all the same: what this
    // handle believes about free pages can no longer be trusted.
    db_->reload_ = true;
    return err;
  }
  // Only now, committed, does the handle take the new state. What it
  // knows of the file's length (grow, writePages) is true either way.
  db_->meta_ = meta_;
  db_->mapped_size_ = mapped_size_;
  db_->free_ = std::move(free_);
  holds_free_ = false;
  db_->pending_[meta_.txid] = std::move(pending_);
  db_->freelist_pages_ = pages;
  return Error();
}

Error Tx::writeFreelist(uint64_t* pages) {
  // Sized before its own run is taken, and listing what is still free after
  // that: the list must never name its own pages, or the next transaction
  // would overwrite it while the current meta record still points at it.
  // Pages freed by earlier commits that an open reader still holds.
  std::vector<pgid_t> older;
  for (const auto& [txid, list] : db_->pending_) MergeIds(&older, list);
  const uint64_t n = free_.size() + older.size() + pending_.size();
  const uint64_t count = FreelistBytes(n) / meta_.page_size + 1;
  auto first = allocate(count);
  if (!first.ok()) return first.err;
  // Only the few ids this transaction freed come unordered; they and those
  // held for readers go into the free ids as the list is written.
  std::sort(pending_.begin(), pending_.end());
  std::vector<pgid_t> more = pending_;
  MergeIds(&more, older);
  // Each list came sorted and below the high-water mark (the file's as
  // checked on reading it, this transaction's as freed from pages read).
  assert(std::is_sorted(free_.begin(), free_.end()) && std::is_sorted(more.begin(), more.end()));
  assert(free_.empty() || (free_.front() >= 2 && free_.back() < meta_.hwm));
  assert(more.empty() || (more.front() >= 2 && more.back() < meta_.hwm));
  pgid_t twice = 0;
  // Written from the handle's own buffer, which end() takes back.
  std::string run = std::move(db_->freelist_run_);
  EncodeFreelistInto(free_, more, first.value, count, meta_.page_size, &twice, &run);
  if (twice != 0) {
    db_->freelist_run_ = std::move(run);
    return Damaged("page " + std::to_string(twice) + " is freed twice");
  }
  dirty_[first.value] = std::move(run);
  meta_.freelist = first.value;
  *pages = count;
  return Error();
}

Error Tx::grow() {
  uint64_t needed = 0;
  if (!PageOffset(meta_.hwm + 1, meta_.page_size, &needed)) return Error("mmap too large");
  if (db_->recorded_length_ != 0 && needed <= db_->recorded_length_) return Error();
  const uint64_t length = mapped_size_ < k16MiB ? mapped_size_ : needed + k16MiB;
  if (Error err = db_->file_->Truncate(length); !err.ok()) {
    return Error(err.code(), "file resize error: " + err.message());
  }
  db_->file_size_ = length;
  if (Error err = db_->file_->FullSync(); !err.ok()) {
    return Error(err.code(), "file sync error: " + err.message());
  }
  db_->recorded_length_ = length;
  return Error();
}

Error Tx::writePages() {
  const uint64_t page = meta_.page_size;
  for (const auto& [id, buf] : dirty_) {
    // Below the high-water mark, and so below kMaxFileBytes; never a meta
    // page.
    uint64_t at = 0;
    if (id < 2 || !PageOffset(id, page, &at)) {
      return Damaged("page " + std::to_string(id) + " cannot be written");
    }
    assert(buf.size() % page == 0 && id + buf.size() / page <= meta_.hwm);
    if (Error err = db_->file_->WriteAt(at, buf); !err.ok()) return err;
    db_->file_size_ = std::max(db_->file_size_, at + buf.size());
  }
  if (!db_->options_.no_sync) {
    if (Error err = db_->file_->Sync(); !err.ok()) return err;
  }
  return Error();
}

Error Tx::writeMeta() {
  const uint64_t page = meta_.page_size;
  const uint64_t at = (meta_.txid % 2) * page;
  if (Error err = db_->file_->WriteAt(at, EncodeMetaPage(meta_)); !err.ok()) return err;
  if (!db_->options_.no_sync) {
    if (Error err = db_->file_->Sync(); !err.ok()) return err;
  }
  return Error();
}

}  // namespace kavo::store::kv
