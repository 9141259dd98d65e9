#include "store/kv/compact.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/own_names.h"
#include "store/kv/bucket.h"
#include "store/kv/check.h"
#include "store/kv/db.h"
#include "store/kv/freelist.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using R = Result<CompactResult>;
constexpr size_t kFlushBytes = size_t{1} << 20;

// One element as ForEach gives it: a value, or none for a nested bucket.
struct Element {
  std::string key;
  std::optional<std::string> value;
};

Result<std::vector<Element>> Elements(Bucket* b) {
  std::vector<Element> out;
  Error err = b->ForEach([&](std::string_view k, std::optional<std::string_view> v) {
    out.push_back(Element{std::string(k), v ? std::optional<std::string>(*v) : std::nullopt});
    return Error();
  });
  return Result<std::vector<Element>>{std::move(out), err};
}

// Writes the pages of the new file from page 2 on, in ascending order,
// each bucket's nested buckets before the leaves that name them.
class PackedWriter {
 public:
  PackedWriter(platform::File& out, uint32_t page_size) : out_(out), p_(page_size) {}

  pgid_t next() const { return next_; }

  // The element value of bucket src in the new file (its root when
  // is_root, which always gets a page).
  Result<std::string> copyBucket(Bucket* src, bool is_root) {
    using S = Result<std::string>;
    auto elements = Elements(src);
    if (!elements.ok()) return S{{}, elements.err};
    std::vector<Inode> inodes;
    inodes.reserve(elements.value.size());
    bool has_nested = false;
    for (Element& e : elements.value) {
      Inode in;
      in.key = std::move(e.key);
      if (e.value) {
        in.value = std::move(*e.value);
      } else {
        has_nested = true;
        Bucket* child = src->GetBucket(in.key);
        if (child == nullptr) return S{{}, Error("cannot open bucket " + in.key)};
        auto value = copyBucket(child, false);
        if (!value.ok()) return value;
        in.flags = kBucketElement;
        in.value = std::move(value.value);
      }
      inodes.push_back(std::move(in));
    }
    std::string header(kBucketHeaderSize, '\0');
    PutU64(header.data() + 8, src->sequence());
    Node leaf;
    leaf.inodes = std::move(inodes);
    if (!is_root && !has_nested && leaf.size() <= p_ / 4) {
      std::string image(leaf.size(), '\0');
      leaf.encode(image.data(), 0, 0);
      return S{header + image, {}};
    }
    auto root = writeTree(std::move(leaf.inodes));
    if (!root.ok()) return S{{}, root.err};
    PutU64(header.data(), root.value);
    return S{std::move(header), {}};
  }

  // A freelist of no ids, the last page.
  Result<pgid_t> writeFreelist() {
    const pgid_t id = next_++;
    if (Error err = append(EncodeFreelist({}, id, 1, p_)); !err.ok()) return {0, err};
    return {id, flush()};
  }

  Error flush() {
    if (buf_.empty()) return Error();
    Error err = out_.WriteAt(buf_first_ * p_, buf_);
    buf_first_ += buf_.size() / p_;
    buf_.clear();
    return err;
  }

 private:
  // Leaves as full as one page allows (an element too large for a page
  // gets a run of its own), then branch levels over them.
  Result<pgid_t> writeTree(std::vector<Inode> inodes) {
    bool leaf = true;
    for (;;) {
      std::vector<Inode> level;
      size_t i = 0;
      do {
        Node n;
        n.leaf = leaf;
        size_t size = kPageHeaderSize;
        while (i < inodes.size()) {
          const size_t es = Node::ElementSize(leaf, inodes[i]);
          // A node of exactly P bytes would need a second page.
          if (!n.inodes.empty() && (size + es >= p_ || n.inodes.size() >= kMaxElements)) break;
          size += es;
          n.inodes.push_back(std::move(inodes[i++]));
        }
        auto id = writeNode(n);
        if (!id.ok()) return id;
        Inode up;
        up.key = n.inodes.empty() ? std::string() : n.inodes.front().key;
        up.child = id.value;
        level.push_back(std::move(up));
      } while (i < inodes.size());
      if (level.size() == 1) return {level.front().child, {}};
      inodes = std::move(level);
      leaf = false;
    }
  }

  Result<pgid_t> writeNode(const Node& n) {
    const uint64_t pages = n.size() / p_ + 1;
    const pgid_t id = next_;
    next_ += pages;
    std::string run(pages * p_, '\0');
    n.encode(run.data(), id, static_cast<uint32_t>(pages - 1));
    return {id, append(run)};
  }

  Error append(const std::string& run) {
    buf_ += run;
    return buf_.size() >= kFlushBytes ? flush() : Error();
  }

  platform::File& out_;
  const uint32_t p_;
  pgid_t next_ = 2;
  pgid_t buf_first_ = 2;
  std::string buf_;
};

// Writes the whole new file at tmp from the state old_tx sees.
Result<uint64_t> WriteCopy(Tx& old_tx, uint32_t page_size, platform::File& out) {
  PackedWriter w(out, page_size);
  auto root = w.copyBucket(old_tx.Root(), true);
  if (!root.ok()) return {0, root.err};
  auto freelist = w.writeFreelist();
  if (!freelist.ok()) return {0, freelist.err};
  Meta m;
  m.page_size = page_size;
  m.root = GetU64(root.value.data());
  m.sequence = old_tx.Root()->sequence();
  m.freelist = freelist.value;
  m.hwm = w.next();
  // Both slots name the one state, as in a new file.
  for (uint64_t txid = 0; txid < 2; txid++) {
    m.txid = txid;
    if (Error err = out.WriteAt(txid * page_size, EncodeMetaPage(m)); !err.ok()) return {0, err};
  }
  if (Error err = out.Sync(); !err.ok()) return {0, err};
  if (Error err = out.FullSync(); !err.ok()) return {0, err};
  if (Error err = out.Close(); !err.ok()) return {0, err};
  return {m.hwm, Error()};
}

// The first difference between two buckets, or none.
Error Compare(Bucket* a, Bucket* b, const std::string& where) {
  auto ea = Elements(a);
  if (!ea.ok()) return ea.err;
  auto eb = Elements(b);
  if (!eb.ok()) return eb.err;
  if (a->sequence() != b->sequence()) return Error("sequence differs in " + where);
  if (ea.value.size() != eb.value.size()) return Error("element count differs in " + where);
  for (size_t i = 0; i < ea.value.size(); i++) {
    const Element& x = ea.value[i];
    const Element& y = eb.value[i];
    if (x.key != y.key || x.value != y.value) return Error("key " + x.key + " differs in " + where);
    if (x.value) continue;
    Bucket* ca = a->GetBucket(x.key);
    Bucket* cb = b->GetBucket(y.key);
    if (ca == nullptr || cb == nullptr) return Error("cannot open bucket " + where + x.key);
    if (Error err = Compare(ca, cb, where + x.key + "/"); !err.ok()) return err;
  }
  return Error();
}

// Opens the new file read-only and holds it to the structural check and
// to the old state.
Error Verify(Tx& old_tx, const std::string& tmp, platform::FileSystem* fs) {
  Options ro;
  ro.fs = fs;
  ro.read_only = true;
  auto opened = DB::Open(tmp, 0600, ro);
  if (!opened.ok()) return opened.err;
  return opened.value->View([&](Tx& tx) -> Error {
    if (Error err = CheckMetaPages(tx); !err.ok()) return err;
    if (Error err = CheckConsistency(tx); !err.ok()) return err;
    return Compare(old_tx.Root(), tx.Root(), "/");
  });
}

struct OwnFile {
  std::string path;
  uint32_t mode = 0;  // permission bits
  uint64_t size = 0;
};

// The file a database name leads to, through links of the user's own
// only: the user's own regular file, not empty.
Result<OwnFile> ownDatabaseFile(const std::string& named) {
  using P = OwnFile;
  auto path = platform::FollowOwnLinks(named);
  if (!path.ok()) return {P(), path.err};
  struct stat st;
  if (::lstat(path.value.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {P(), Error::NotFound("no database file at " + named)};
  }
  if (st.st_uid != ::geteuid()) {
    return {P(), Error::InvalidArgument("refusing to replace " + named +
                                        ": it belongs to another user")};
  }
  if (st.st_size == 0) return {P(), Error::InvalidArgument("empty database file " + path.value)};
  return {
      P{path.value, static_cast<uint32_t>(st.st_mode & 0777), static_cast<uint64_t>(st.st_size)},
      Error()};
}

// Removes the user's own regular file at path, if that is what is there.
void removeOwnLeftover(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    (void)platform::RemovePath(path);
  }
}

// Keeps the old file as bak: a second name made at a fresh scratch name
// (link(2) never follows or replaces anything there) and renamed over bak,
// which must be absent or the user's own regular file.
Error keepBackup(const std::string& path, const std::string& bak) {
  struct stat st;
  if (::lstat(bak.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
    return Error::InvalidArgument("refusing to replace " + bak +
                                  ": it is not a file of this user's own");
  }
  platform::RemoveStaleScratch(bak);
  const std::string second = platform::ScratchName(bak);
  if (Error err = platform::LinkPath(path, second); !err.ok()) return err;
  if (Error err = platform::RenamePath(second, bak); !err.ok()) {
    (void)platform::RemovePath(second);
    return err;
  }
  return Error();
}

}  // namespace

Result<CompactResult> CompactFile(const std::string& named, const CompactOptions& options) {
  platform::FileSystem* fs = options.fs ? options.fs : platform::PosixFileSystem();
  auto own = ownDatabaseFile(named);
  if (!own.ok()) return R{{}, own.err};
  const std::string& path = own.value.path;
  const uint32_t mode = own.value.mode;
  CompactResult result;
  result.old_size = own.value.size;

  // Read-write, for the exclusive lock a kavo command takes; nothing is
  // ever committed through it.
  Options lock;
  lock.fs = fs;
  auto old = DB::Open(path, mode, lock);
  if (!old.ok()) return R{{}, old.err};
  auto tx = old.value->Begin(false);
  if (!tx.ok()) return R{{}, tx.err};
  Tx& old_tx = *tx.value;
  if (Error err = CheckMetaPages(old_tx); !err.ok()) return R{{}, err};
  if (Error err = CheckConsistency(old_tx); !err.ok()) return R{{}, err};

  // Under the lock no other compaction of this file runs: scratch copies
  // of this user's that a dead one left go first, under the fixed name of
  // earlier versions too.
  const std::string stem = path + ".compact";
  platform::RemoveStaleScratch(stem);
  removeOwnLeftover(stem);
  auto scratch = platform::CreateScratch(*fs, stem, mode);
  if (!scratch.ok()) return R{{}, scratch.err};
  const std::string tmp = scratch.value.path;
  const std::string dir = platform::DirectoryOf(path);
  auto fail = [&](Error err) {
    (void)platform::RemovePath(tmp);  // best effort: the error is what matters
    return R{{}, std::move(err)};
  };
  auto pages = WriteCopy(old_tx, old.value->page_size(), *scratch.value.file);
  scratch.value.file.reset();
  if (!pages.ok()) return fail(pages.err);
  if (Error err = Verify(old_tx, tmp, fs); !err.ok()) {
    return fail(Error("the new copy does not match: " + err.message()));
  }
  result.pages = pages.value;
  result.new_size = pages.value * old.value->page_size();
  if (options.keep_backup) {
    if (Error err = keepBackup(path, path + ".bak"); !err.ok()) return fail(err);
  }
  // The one step that switches: path names the old file before it and the
  // new one after it, never neither.
  if (Error err = platform::RenamePath(tmp, path); !err.ok()) return fail(err);
  if (Error err = platform::SyncDirectory(dir); !err.ok()) {
    return R{{}, err};
  }
  old_tx.Rollback();
  if (Error err = old.value->Close(); !err.ok()) return R{{}, err};
  return R{result, {}};
}

}  // namespace kavo::store::kv
