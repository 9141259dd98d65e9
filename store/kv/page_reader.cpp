#include "store/kv/page_reader.h"

#include <algorithm>
#include <span>

namespace kavo::store::kv {

namespace {

platform::Result<bool> readAt(platform::File& file, uint64_t at, char* dst, size_t n) {
  auto got = file.ReadAt(at, std::span<char>(dst, n));
  if (!got.ok()) return {false, got.err};
  return {got.value == n, platform::Error()};
}

}  // namespace

const platform::FileMapping* PageReader::window(platform::File& file, uint64_t at, size_t n,
                                                uint64_t known_length) {
  if (!mapping_ || ++reads_ <= map_after_ || at > known_length || n > known_length - at) {
    return nullptr;
  }
  const uint64_t start = at - at % kWindowBytes;
  // A read across two windows (a long overflow run) is not worth a window.
  if (at + n > start + kWindowBytes) return nullptr;
  size_t slot = kWindows;
  for (size_t i = 0; i < kWindows && slot == kWindows; i++) {
    if (!windows_[i] || windows_[i]->offset() != start) continue;
    if (windows_[i]->covers(at, n)) {
      used_[i] = ++clock_;
      return windows_[i].get();
    }
    slot = i;  // cut short by a length the file has since outgrown
  }
  if (slot == kWindows) {
    slot = 0;
    for (size_t i = 0; i < kWindows; i++) {
      if (!windows_[i]) {
        slot = i;
        break;
      }
      if (used_[i] < used_[slot]) slot = i;
    }
  }
  windows_[slot].reset();
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, known_length - start));
  windows_[slot] = file.MapForReading(start, length);
  if (!windows_[slot]) {
    mapping_ = false;
    return nullptr;
  }
  used_[slot] = ++clock_;
  return windows_[slot].get();
}

platform::Result<bool> PageReader::copy(const platform::FileMapping& w, platform::File& file,
                                        uint64_t at, char* dst, size_t n,
                                        platform::FileMapping::UsedBytes used, size_t* got) {
  if (const auto copied = w.CopyOutUsed(at, dst, n, used)) {
    *got = *copied;
    return {true, platform::Error()};
  }
  // The file lost pages under the mapping: it is not what the lock
  // promised, and pread says what is there now.
  mapping_ = false;
  release();
  *got = n;
  return readAt(file, at, dst, n);
}

platform::Result<bool> PageReader::readElsewhere(platform::File& file, uint64_t at, char* dst,
                                                 size_t n, size_t least, uint64_t known_length,
                                                 platform::FileMapping::UsedBytes used,
                                                 size_t* got) {
  // The last window covers the range only when a copy out of it failed.
  if (last_ == nullptr || !last_->covers(at, n)) last_ = window(file, at, n, known_length);
  if (last_ != nullptr) return copy(*last_, file, at, dst, n, used, got);
  *got = std::min(least, n);
  return readAt(file, at, dst, *got);
}

}  // namespace kavo::store::kv
