#include "store/kv/check_open.h"

#include <algorithm>
#include <cstring>

#include "platform/fs.h"
#include "store/kv/meta.h"
#include "store/kv/page.h"

namespace kavo::store::kv {
namespace {

// A file whose current freelist page reads as an empty freelist.
class MaskedFile final : public platform::File {
 public:
  MaskedFile(std::unique_ptr<platform::File> base, pgid_t freelist, uint32_t page_size)
      : base_(std::move(base)), page_(page_size, '\0'), at_(freelist * page_size) {
    WritePageHeader(page_.data(), PageHeader{freelist, kFreelistPage, 0, 0});
  }

  Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
    auto got = base_->ReadAt(offset, buf);
    if (!got.ok()) return got;
    const uint64_t end = offset + buf.size();
    const uint64_t from = std::max(offset, at_), to = std::min(end, at_ + page_.size());
    if (from >= to) return got;
    std::memcpy(buf.data() + (from - offset), page_.data() + (from - at_), to - from);
    // The page counts as read even where the file is cut short before it.
    if (got.value < to - offset) got.value = to - offset;
    return got;
  }
  Error WriteAt(uint64_t, std::string_view) override { return Error::IO("read-only"); }
  Error Sync() override { return Error(); }
  Error FullSync() override { return Error(); }
  Error Truncate(uint64_t) override { return Error::IO("read-only"); }
  Result<uint64_t> Size() override {
    auto size = base_->Size();
    if (size.ok()) size.value = std::max<uint64_t>(size.value, at_ + page_.size());
    return size;
  }
  Result<bool> TryLock(bool exclusive) override { return base_->TryLock(exclusive); }
  Result<platform::FileIdentity> Identity() override { return base_->Identity(); }
  Result<uint64_t> NextData(uint64_t offset) override { return base_->NextData(offset); }
  Result<bool> NamedBy(const std::string& path) override { return base_->NamedBy(path); }
  Error Unlock() override { return base_->Unlock(); }
  Error Close() override { return base_->Close(); }

 private:
  std::unique_ptr<platform::File> base_;
  std::string page_;
  uint64_t at_;
};

class MaskedFileSystem final : public platform::FileSystem {
 public:
  MaskedFileSystem(pgid_t freelist, uint32_t page_size) : freelist_(freelist), p_(page_size) {}
  Result<std::unique_ptr<platform::File>> Open(const std::string& path, uint32_t) override {
    return OpenReadOnly(path);
  }
  Result<std::unique_ptr<platform::File>> OpenReadOnly(const std::string& path) override {
    auto opened = platform::PosixFileSystem()->OpenReadOnly(path);
    if (!opened.ok()) return opened;
    return {std::make_unique<MaskedFile>(std::move(opened.value), freelist_, p_), {}};
  }
  size_t PageSize() const override { return platform::PosixFileSystem()->PageSize(); }

 private:
  pgid_t freelist_;
  uint32_t p_;
};

}  // namespace

Result<std::unique_ptr<CheckedOpen>> OpenForCheck(const std::string& path) {
  using R = Result<std::unique_ptr<CheckedOpen>>;
  auto exists = platform::PathExists(path);
  if (!exists.ok()) return R{nullptr, exists.err};
  if (!exists.value) return R{nullptr, Error::NotFound("no such file")};
  auto out = std::make_unique<CheckedOpen>();
  Options ro;
  ro.read_only = true;
  auto opened = DB::Open(path, 0600, ro);
  if (opened.ok()) {
    out->db = std::move(opened.value);
    return R{std::move(out), {}};
  }
  // Only damage may be the freelist's; whether it was tells the open below,
  // which reads the same file as if its freelist listed no page.
  if (!opened.err.IsDamaged()) return R{nullptr, opened.err};
  // The record the open chose, as it chose it: the page size page 0's
  // record gives (else the system's), then the valid record of the greater
  // transaction id.
  auto raw = platform::PosixFileSystem()->OpenReadOnly(path);
  if (!raw.ok()) return R{nullptr, raw.err};
  std::string probe(kMetaPageBytes, '\0');
  auto got = raw.value->ReadAt(kMetaOffset, std::span<char>(probe.data(), kMetaRecordSize));
  uint32_t page_size = static_cast<uint32_t>(platform::PosixFileSystem()->PageSize());
  if (got.ok() && got.value == kMetaRecordSize && ValidateMeta(probe.data()).ok()) {
    // Only a size the store reads files with (as DB::Open decides it): a
    // damaged record may claim gigabytes.
    const uint32_t recorded = DecodeMeta(probe.data()).page_size;
    if (recorded >= 1024 && recorded <= 65536 && (recorded & (recorded - 1)) == 0) {
      page_size = recorded;
    }
  }
  Meta m;
  bool found = false;
  for (uint64_t slot = 0; slot < 2; slot++) {
    char rec[kMetaRecordSize] = {};
    auto r = raw.value->ReadAt(slot * page_size + kMetaOffset, std::span<char>(rec, sizeof rec));
    if (!r.ok() || r.value != sizeof rec || !ValidateMeta(rec).ok()) continue;
    Meta cand = DecodeMeta(rec);
    if (cand.page_size != page_size) continue;
    if (!found || cand.txid > m.txid) m = cand;
    found = true;
  }
  (void)raw.value->Close();
  if (!found) return R{nullptr, opened.err};
  out->freelist_error = opened.err;
  out->fs = std::make_unique<MaskedFileSystem>(m.freelist, page_size);
  ro.fs = out->fs.get();
  auto masked = DB::Open(path, 0600, ro);
  // Damage again: it was not the freelist's, and is reported as first met.
  if (masked.err.IsDamaged()) return R{nullptr, opened.err};
  if (!masked.ok()) return R{nullptr, masked.err};
  out->db = std::move(masked.value);
  return R{std::move(out), {}};
}

}  // namespace kavo::store::kv
