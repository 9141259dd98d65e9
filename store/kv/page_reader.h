#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_mapping.h"

namespace kavo::store::kv {

// Reads the pages of one read-only transaction. The first few are read
// with pread: a transaction that looks at a handful of pages (kavo status,
// a day's listing) pays nothing for a mapping. From the read that passes
// `map_after` on, bytes are copied out of windows of the file mapped
// read-only and populated in one call each (platform::FileMapping), a few
// kept, the least recently used replaced. A window never reaches past the
// file's length as the caller knows it under the lock, and is made again
// when the file has grown past a window cut short by the old length. Where
// a window cannot be made, or a copy meets a page the file lost under the
// mapping, that read and every later one use pread, so that every answer is
// the one pread gives.
class PageReader {
 public:
  static constexpr size_t kWindowBytes = size_t{1} << 20;
  static constexpr size_t kWindows = 4;

  explicit PageReader(uint64_t map_after) : map_after_(map_after) {}

  // Reads [at, at + n) of file, always the same one, into dst. value is true when all n bytes were
  // there, false when the file ends before (known_length is the file's length as last known, which
  // no window passes); errors are the file's read errors.
  platform::Result<bool> read(platform::File& file, uint64_t at, char* dst, size_t n,
                              uint64_t known_length) {
    size_t got = 0;
    return readUsed(file, at, dst, n, n, known_length, nullptr, &got);
  }

  // The same for a range of which a reader may need only the start: a
  // window copies the first used(src, n) bytes (FileMapping::CopyOutUsed),
  // pread the first `least`. *got is the count now in dst; value is true
  // when all of those were there.
  platform::Result<bool> readUsed(platform::File& file, uint64_t at, char* dst, size_t n,
                                  size_t least, uint64_t known_length,
                                  platform::FileMapping::UsedBytes used, size_t* got) {
    // Most reads of a walk lie in the window of the one before: inline,
    // the rest is not.
    if (last_ != nullptr && last_->covers(at, n)) {
      if (const auto copied = last_->CopyOutUsed(at, dst, n, used)) {
        *got = *copied;
        return {true, platform::Error()};
      }
    }
    return readElsewhere(file, at, dst, n, least, known_length, used, got);
  }

  // Unmaps the windows; later reads map new ones.
  void release() {
    last_ = nullptr;
    for (auto& w : windows_) w.reset();
  }

 private:
  // The window holding [at, at + n), made when missing; null when the
  // range is to be read with pread.
  const platform::FileMapping* window(platform::File& file, uint64_t at, size_t n,
                                      uint64_t known_length);
  // readUsed but for a copy out of the last window that succeeded.
  platform::Result<bool> readElsewhere(platform::File& file, uint64_t at, char* dst, size_t n,
                                       size_t least, uint64_t known_length,
                                       platform::FileMapping::UsedBytes used, size_t* got);
  platform::Result<bool> copy(const platform::FileMapping& w, platform::File& file, uint64_t at,
                              char* dst, size_t n, platform::FileMapping::UsedBytes used,
                              size_t* got);

  uint64_t map_after_;
  uint64_t reads_ = 0;
  bool mapping_ = true;  // cleared for good when a window fails
  uint64_t clock_ = 0;
  std::array<std::unique_ptr<platform::FileMapping>, kWindows> windows_;
  std::array<uint64_t, kWindows> used_{};        // clock_ at each window's last use
  const platform::FileMapping* last_ = nullptr;  // the window of the last copy
};

}  // namespace kavo::store::kv
