/*
 * Opens a database file under a lock, loads its current state and hands out transactions on it.
 * Opening locks the file, makes sure the path still names it, writes four starting pages if it is
 * empty, then picks a meta record and checks it and the freelist before the handle keeps either.
 * Transactions share the handle's meta, its free ids and the pending ids, which are freed pages
 * held back for open readers. Begin registers each transaction in the handle, and Close ends those
 * still open before it gives up the lock and the file.
 */
#include "store/kv/db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "store/kv/damaged.h"
#include "store/kv/freelist.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(50);
// One read of this size covers the first meta record and, for small pages, the second too: with
// 1024-byte pages that one starts at 1024 + kMetaOffset, while with 4096-byte pages it lies past
// the probe and is read separately.
constexpr size_t kProbeBytes = 4096;

struct LockWaitNotice {
  std::function<void(const std::string&)> notice;
  std::chrono::milliseconds after{1000};
};

// One notice serves the whole process. No mutex guards it, and lockFile keeps a reference to it
// while waiting, so it has to be set before other threads open databases.
LockWaitNotice& lockWaitNotice() {
  static LockWaitNotice n;
  return n;
}

// A power of two has a single bit set, so p & (p - 1) is zero: 4096 & 4095 is 0, while 5000 & 4999
// is not. The bounds are 1024 and 65536, both included.
bool UsablePageSize(uint64_t p) {
  return p >= 1024 && p <= (uint64_t{1} << 16) && (p & (p - 1)) == 0;
}

}  // namespace

void SetLockWaitNotice(std::function<void(const std::string& path)> notice,
                       std::chrono::milliseconds after) {
  lockWaitNotice() = LockWaitNotice{std::move(notice), after};
}

DB::DB(std::string path, const Options& options) : path_(std::move(path)), options_(options) {
  // Later code uses options_.fs without a null test, so the default is filled in here.
  if (!options_.fs) options_.fs = platform::PosixFileSystem();
}

DB::~DB() { (void)Close(); }

Result<std::unique_ptr<DB>> DB::Open(const std::string& path, uint32_t mode,
                                     const Options& options) {
  platform::FileSystem* fs = options.fs ? options.fs : platform::PosixFileSystem();
  auto opened = options.read_only ? fs->OpenReadOnly(path) : fs->Open(path, mode);
  if (!opened.ok()) return Result<std::unique_ptr<DB>>{nullptr, opened.err};
  return Open(std::move(opened.value), path, mode, options);
}

Result<std::unique_ptr<DB>> DB::Open(std::unique_ptr<platform::File> file, const std::string& path,
                                     uint32_t mode, const Options& options) {
  std::unique_ptr<DB> db(new DB(path, options));
  db->file_ = std::move(file);
  if (Error err = db->lockAndLoad(mode); !err.ok()) {
    return Result<std::unique_ptr<DB>>{nullptr, err};
  }
  return Result<std::unique_ptr<DB>>{std::move(db), {}};
}

Result<platform::FileIdentity> DB::Identity() {
  if (!file_) return {{}, Error("database not open")};
  return file_->Identity();
}

Error DB::lockAndLoad(uint32_t mode) {
  for (;;) {
    if (Error err = lockFile(); !err.ok()) {
      closeQuietly();
      return err;
    }
    // A compaction renames a new file over the path while others wait for
    // the old one's lock: what they then hold is no longer the database.
    auto same = file_->NamedBy(path_);
    if (!same.ok()) {
      closeQuietly();
      return same.err;
    }
    if (same.value) break;
    // The stale file and its lock go before the path is opened again. The loop then locks and
    // compares once more, as the new file may be replaced during that wait too.
    closeQuietly();
    auto opened =
        options_.read_only ? options_.fs->OpenReadOnly(path_) : options_.fs->Open(path_, mode);
    if (!opened.ok()) return opened.err;
    file_ = std::move(opened.value);
  }
  // The steps run in a lambda so that every failure leaves through the one closeQuietly below,
  // which gives up the lock.
  Error err = [&]() -> Error {
    auto size = file_->Size();
    if (!size.ok()) return size.err;
    if (size.value == 0) {
      // A reader never makes the first pages: an empty file stays empty.
      if (options_.read_only) return Error::Damaged("empty file (0 bytes), no database");
      if (Error e = initNewFile(); !e.ok()) return e;
    } else {
      // The page size is the one the file records, when its first record
      // can be trusted; otherwise the system's.
      std::string probe(kProbeBytes, '\0');
      auto got = file_->ReadAt(0, probe);
      if (!got.ok()) return got.err;
      page_size_ = static_cast<uint32_t>(options_.fs->PageSize());
      // A file shorter than the probe keeps the system's page size. A new file with the smallest
      // pages, 4 * 1024 bytes, just fills it.
      if (got.value == kProbeBytes && ValidateMeta(probe.data() + kMetaOffset).ok()) {
        uint32_t recorded = DecodeMeta(probe.data() + kMetaOffset).page_size;
        if (UsablePageSize(recorded)) page_size_ = recorded;
      }
      // Both meta pages must fit: with 4096-byte pages, anything under 8192 bytes is refused.
      if (size.value < 2 * uint64_t{page_size_}) return Error::Damaged("file size too small");
      // Cut to the bytes really read, so that readCurrentMeta doesn't take the zero padding for
      // file contents.
      probe.resize(got.value);
      return loadState(&probe);
    }
    return loadState();
  }();
  if (!err.ok()) closeQuietly();
  return err;
}

// Polls until the lock is free, with no time limit; only an error from TryLock ends the wait
// early. Writers ask for the exclusive lock, read-only handles for the other kind. The notice is
// given at most once per call, and only after a failed try.
Error DB::lockFile() {
  const LockWaitNotice& wait = lockWaitNotice();
  const auto began = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    auto locked = file_->TryLock(!options_.read_only);
    if (!locked.ok()) return locked.err;
    if (locked.value) return Error();
    if (!told && wait.notice && std::chrono::steady_clock::now() - began >= wait.after) {
      wait.notice(path_);
      told = true;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
}

// Lays out pages 0 and 1 as meta pages, 2 as an empty freelist and 3 as an empty root leaf, so the
// high-water mark, the first id not yet used, is 4.
Error DB::initNewFile() {
  page_size_ =
      options_.page_size ? options_.page_size : static_cast<uint32_t>(options_.fs->PageSize());
  if (!UsablePageSize(page_size_)) {
    return Error::InvalidArgument("page size " + std::to_string(page_size_) + " not supported");
  }
  const size_t p = page_size_;
  Meta m;
  m.page_size = page_size_;
  m.root = 3;
  m.freelist = 2;
  m.hwm = 4;
  std::string file;
  file.reserve(4 * p);
  // The meta pages differ in txid, 0 and 1, so page 1 is the current one on the first load.
  for (uint64_t txid = 0; txid < 2; txid++) {
    m.txid = txid;
    file += EncodeMetaPage(m);
  }
  std::string page(p, '\0');
  WritePageHeader(page.data(), PageHeader{2, kFreelistPage, 0, 0});
  file += page;
  WritePageHeader(page.data(), PageHeader{3, kLeafPage, 0, 0});
  file += page;
  if (Error err = file_->WriteAt(0, file); !err.ok()) return err;
  return file_->Sync();
}

Result<Meta> DB::readCurrentMeta(const std::string* probe) {
  const uint64_t p = page_size_;
  Meta metas[2];
  Error errs[2];
  for (int i = 0; i < 2; i++) {
    char rec[kMetaRecordSize] = {};
    const uint64_t at = static_cast<uint64_t>(i) * p + kMetaOffset;
    if (probe && at + kMetaRecordSize <= probe->size()) {
      std::memcpy(rec, probe->data() + at, kMetaRecordSize);  // already read
    } else {
      auto got = file_->ReadAt(at, std::span<char>(rec, sizeof rec));
      if (!got.ok()) return {Meta{}, got.err};
    }
    errs[i] = ValidateMeta(rec);
    metas[i] = DecodeMeta(rec);
    // A record that names another page size would put its pages at other offsets than this handle
    // reads, so it counts as damaged even though it passed validation.
    if (errs[i].ok() && metas[i].page_size != page_size_) {
      errs[i] = Damaged("meta page " + std::to_string(i) + " records page size " +
                        std::to_string(metas[i].page_size));
    }
  }
  if (!errs[0].ok() && !errs[1].ok()) return {Meta{}, errs[0]};
  int cur = 0;
  if (errs[0].ok() && errs[1].ok()) {
    // The higher txid wins, and page 0 on a tie. When just one record is valid it is used whatever
    // its txid, which is how a torn newer meta page falls back to the older state.
    cur = metas[1].txid > metas[0].txid ? 1 : 0;
  } else {
    cur = errs[0].ok() ? 0 : 1;
  }
  return {metas[cur], Error()};
}

namespace {

// The pages a valid record names lie where pages may be.
Error checkMetaPages(const Meta& m, uint64_t page_size) {
  uint64_t end_of_pages = 0;
  // Ids 0 and 1 are the meta pages, hence the lower bound of 2 here and below. The offset itself
  // isn't used, only whether PageOffset accepts the mark.
  if (m.hwm < 2 || !PageOffset(m.hwm, page_size, &end_of_pages)) {
    return Damaged("high-water mark " + std::to_string(m.hwm));
  }
  if (m.root < 2 || m.root >= m.hwm) return Damaged("root page " + std::to_string(m.root));
  if (m.freelist < 2 || m.freelist >= m.hwm || m.freelist == m.root) {
    return Damaged("freelist page " + std::to_string(m.freelist));
  }
  return Error();
}

// The ids the freelist run of `m` (`count` pages in `run`) lists, none of
// them a page in use.
Result<std::vector<pgid_t>> freeIds(const PageBuffer& run, const Meta& m, uint64_t count) {
  auto ids = DecodeFreelist(run.data.get(), run.size, m.hwm);
  if (!ids.ok()) return ids;
  // The ids ascend: the first at or above each page in use tells.
  const std::vector<pgid_t>& listed = ids.value;
  const auto atFreelist = std::lower_bound(listed.begin(), listed.end(), m.freelist);
  const auto atRoot = std::lower_bound(listed.begin(), listed.end(), m.root);
  // With the freelist at page 5, count 2 and listed ids 3, 6, 9, the search finds 6, which is
  // below 7 and so inside the run.
  const bool freelistListed = atFreelist != listed.end() && *atFreelist < m.freelist + count;
  const bool rootListed = atRoot != listed.end() && *atRoot == m.root;
  if (freelistListed || rootListed) {
    // When both are listed, the lower id is the one reported.
    const pgid_t id =
        freelistListed && (!rootListed || *atFreelist < m.root) ? *atFreelist : m.root;
    return Fail<std::vector<pgid_t>>(
        Damaged("freelist names page " + std::to_string(id) + ", which is in use"));
  }
  return ids;
}

}  // namespace

Result<uint64_t> DB::readFreelistRun(const Meta& m, PageBuffer& run) {
  // The freelist run, checked as every page is before use.
  const uint64_t p = page_size_;
  const uint64_t pages_in_file = file_size_ / p;
  if (m.freelist >= pages_in_file) {
    return Fail<uint64_t>(Damaged("freelist page beyond the end of the file"));
  }
  uint64_t at = 0;
  if (!PageOffset(m.freelist, p, &at)) {
    return Fail<uint64_t>(Damaged("freelist page beyond any file"));
  }
  // Not zeroed: only bytes read are looked at.
  auto got = ReadRunBytes(*file_, at, run, 0, p);
  if (!got.ok()) return Fail<uint64_t>(got.err);
  if (!got.value) return Fail<uint64_t>(Damaged("freelist page beyond the end of the file"));
  PageHeader h = ReadPageHeader(run.data.get());
  if (h.id != m.freelist) {
    return Fail<uint64_t>(Damaged("freelist page holds page id " + std::to_string(h.id)));
  }
  // overflow counts the pages after the first, so 2 means a run of three. Widening to 64 bits
  // first keeps the addition from wrapping.
  const uint64_t count = uint64_t{h.overflow} + 1;
  // Neither subtraction can wrap: checkMetaPages has put the freelist below the high-water mark,
  // and the test above has put it inside the file.
  if (count > m.hwm - m.freelist || count > pages_in_file - m.freelist) {
    return Fail<uint64_t>(Damaged("freelist overflow beyond the file's pages"));
  }
  if (count > 1) {
    auto more = ReadRunBytes(*file_, at, run, p, count * p);
    if (!more.ok()) return Fail<uint64_t>(more.err);
    if (!more.value) return Fail<uint64_t>(Damaged("freelist beyond the end of the file"));
  }
  return {count, Error()};
}

// Everything is read and checked into locals first, so a failure leaves meta_, free_ and
// freelist_pages_ as they were. Begin relies on this when it loads again on a handle in use.
Error DB::loadState(const std::string* probe) {
  auto size = file_->Size();
  if (!size.ok()) return size.err;
  file_size_ = size.value;
  auto m = readCurrentMeta(probe);
  if (!m.ok()) return m.err;
  if (Error err = checkMetaPages(m.value, page_size_); !err.ok()) return err;
  PageBuffer run;
  auto count = readFreelistRun(m.value, run);
  if (!count.ok()) return count.err;
  auto ids = freeIds(run, m.value, count.value);
  if (!ids.ok()) return ids.err;
  auto mapped = MappedSize(file_size_, page_size_);
  if (!mapped.ok()) return mapped.err;
  meta_ = m.value;
  free_ = std::move(ids.value);
  // Read again after a failed commit: ids still held for open readers stay
  // held, though the file lists them as free.
  for (const auto& [txid, held] : pending_) {
    std::vector<uint64_t> rest;
    // Both ranges must be sorted. Free ids 3, 5, 8 with 5 held leave 3 and 8; if 5 stayed, it
    // could be reused under a reader, and releasePending would later add it twice.
    std::set_difference(free_.begin(), free_.end(), held.begin(), held.end(),
                        std::back_inserter(rest));
    free_ = std::move(rest);
  }
  freelist_pages_ = count.value;
  // The mapped size never shrinks while the handle lives, even if the file now calls for less.
  mapped_size_ = std::max(mapped_size_, mapped.value);
  return Error();
}

void DB::releasePending() {
  uint64_t oldest = UINT64_MAX;
  for (const Tx* tx : txs_) {
    if (!tx->writable()) oldest = std::min(oldest, tx->id());
  }
  // Pages freed by transaction t are reached only by states before t, yet
  // stay held while a reader of state t or later is open, as every writer
  // of these files holds them.
  for (auto it = pending_.begin(); it != pending_.end() && it->first < oldest;) {
    MergeIds(&free_, it->second);
    it = pending_.erase(it);
  }
}

// Pending ids are included, because the readers they are held for exist only in this handle, not
// in the file.
std::vector<uint64_t> DB::listedFree() const {
  // An open read-write transaction holds the free ids.
  std::vector<uint64_t> all = rw_tx_ && rw_tx_->holds_free_ ? rw_tx_->free_ : free_;
  for (const auto& [txid, ids] : pending_) all.insert(all.end(), ids.begin(), ids.end());
  std::sort(all.begin(), all.end());
  return all;
}

void DB::closeQuietly() {
  if (!file_) return;
  (void)file_->Unlock();  // best effort: already failing
  (void)file_->Close();
  file_.reset();
}

void DB::log(std::string_view line) const {
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

Error DB::Close() {
  if (!file_) return Error();
  // A copy is walked, so ending a transaction may change txs_ without upsetting the loop.
  std::vector<Tx*> open = txs_;
  for (Tx* tx : open) tx->end();
  if (Error err = file_->Unlock(); !err.ok()) log("file unlock error: " + err.message());
  Error err = file_->Close();
  // The handle counts as closed even when closing the file failed, and a second Close then returns
  // success.
  file_.reset();
  if (!err.ok()) return Error(err.code(), "db file close: " + err.message());
  return Error();
}

Result<std::unique_ptr<Tx>> DB::Begin(bool writable) {
  using R = Result<std::unique_ptr<Tx>>;
  if (!file_) return R{nullptr, Error("database not open")};
  if (writable && options_.read_only) return R{nullptr, Error("database is in read-only mode")};
  if (writable && rw_tx_)
    return R{nullptr, Error::Busy("a read-write transaction is already open")};
  if (reload_) {
    if (Error err = loadState(); !err.ok()) return R{nullptr, err};
    // Cleared only after a successful load, so a failed one is tried again by the next Begin.
    reload_ = false;
  }
  std::unique_ptr<Tx> tx(new Tx(this, writable));
  // These are plain pointers; the caller owns the transaction.
  txs_.push_back(tx.get());
  if (writable) rw_tx_ = tx.get();
  return R{std::move(tx), {}};
}

Error DB::Update(const std::function<Error(Tx&)>& fn) {
  auto tx = Begin(true);
  if (!tx.ok()) return tx.err;
  tx.value->managed_ = true;
  Error err = fn(*tx.value);
  tx.value->managed_ = false;
  // fn may have acted on a lookup that could not read the file.
  if (!tx.value->read_error().ok()) err = tx.value->read_error();
  if (!err.ok()) {
    tx.value->Rollback();
    return err;
  }
  return tx.value->Commit();
}

Error DB::View(const std::function<Error(Tx&)>& fn) {
  auto tx = Begin(false);
  if (!tx.ok()) return tx.err;
  tx.value->managed_ = true;
  Error err = fn(*tx.value);
  tx.value->managed_ = false;
  tx.value->Rollback();
  // fn's answer may rest on a lookup that could not read the file.
  if (!tx.value->read_error().ok()) return tx.value->read_error();
  return err;
}

}  // namespace kavo::store::kv
