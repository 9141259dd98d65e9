#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kavo::platform {

namespace file_mapping_detail {
// The copy in progress on this thread, and the lowest page of it that a
// fault found lost (null while none). Read by the SIGBUS handler on the
// same thread, so plain fields behind signal fences.
struct CopyInProgress {
  const char* from = nullptr;
  size_t length = 0;
  const char* lost = nullptr;
};
extern constinit thread_local CopyInProgress t_copy;
}  // namespace file_mapping_detail

// Bytes of a file seen through a read-only shared mapping, populated when
// it was made, so that reading them faults nothing in. Made by
// File::MapForReading; unmapped when destroyed.
//
// Another program may cut the file short under the mapping; touching a page
// that went raises SIGBUS. Bytes are therefore only ever copied out
// (CopyOut), with a handler in place for SIGBUS while any mapping exists
// that turns such a fault inside a copy into a false return: it maps zeros
// over the page, lets the copy finish, and the copy and every later one
// reaching that page fail. A SIGBUS anywhere else goes to the handler that
// was there before.
class FileMapping {
 public:
  // Takes over `base` (length bytes mapped from file offset `offset`).
  FileMapping(const char* base, uint64_t offset, size_t length);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  uint64_t offset() const { return offset_; }
  size_t length() const { return length_; }
  // Whether [at, at + n) of the file lies inside the mapping.
  bool covers(uint64_t at, size_t n) const {
    return at >= offset_ && at - offset_ <= length_ && n <= length_ - (at - offset_);
  }

  // Copies [at, at + n) of the file, which covers(), to dst. False when a
  // page of it could not be read (the file was cut short under the mapping,
  // or the storage failed): dst is then partly written and meaningless.
  bool CopyOut(uint64_t at, char* dst, size_t n) const {
    return CopyOutUsed(at, dst, n, nullptr).has_value();
  }

  // How many of the n bytes at src a reader needs, at most n. It runs on the
  // mapped bytes under the guard, so it must look at nothing outside
  // [src, src + n); a fault makes it read zeros.
  using UsedBytes = size_t (*)(const char* src, size_t n);
  // Copies the first used(src, n) bytes of [at, at + n), which covers(), to
  // dst (all n without `used`), so that a reader of a page that is mostly
  // empty pulls only what it needs through the cache. The count copied;
  // none when a page of it could not be read (as CopyOut), dst then
  // meaningless.
  // Inline: a walk copies once per page.
  std::optional<size_t> CopyOutUsed(uint64_t at, char* dst, size_t n, UsedBytes used) const {
    const size_t from = static_cast<size_t>(at - offset_);
    // Pages a copy found lost hold zeros now.
    if (n > lost_from_ || from > lost_from_ - n) return std::nullopt;
    const char* src = base_ + from;
    file_mapping_detail::CopyInProgress& c = file_mapping_detail::t_copy;
    c.from = src;
    c.length = n;
    c.lost = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const size_t m = used != nullptr ? std::min(used(src, n), n) : n;
    std::memcpy(dst, src, m);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    c.from = nullptr;
    if (c.lost != nullptr) {
      noteLost(c.lost);
      return std::nullopt;
    }
    return m;
  }

 private:
  // Records that the page at `lost` and maybe some after it hold zeros.
  void noteLost(const char* lost) const;

  const char* base_;
  uint64_t offset_;
  size_t length_;
  // Where the first page a copy found lost begins, from base_: zeros from
  // there on may be mapped in place of the file.
  mutable size_t lost_from_;
};

}  // namespace kavo::platform
