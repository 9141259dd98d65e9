#include "platform/read_windows.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include "platform/mapped_copy.h"

namespace kavo::platform {
namespace {

// Mapping a window costs about as much as a few dozen reads; one that serves
// fewer before it is dropped again is a loss. Judged once a few windows more
// than fit at a time have been mapped.
constexpr uint64_t kJudgedAfterMaps = ReadWindows::kMaxWindows * 2;
constexpr uint64_t kMinCopiesPerMap = 32;

}  // namespace

bool ReadWindows::Read(int fd, uint64_t offset, std::span<char> buf) {
  if (given_up_ || buf.empty() || buf.size() > kMaxReadBytes) return false;
  if (++reads_ <= kReadsBeforeMapping) return false;
  Window* w = windowFor(fd, offset, buf.size());
  if (w == nullptr) return false;
  if (!CopyFromMapping(buf.data(), w->data + (offset - w->start), buf.size())) {
    // Its pages are gone (the file was cut short), or cannot be read: the
    // caller's read says which.
    Drop();
    return false;
  }
  w->last_use = reads_;
  copies_++;
  return true;
}

ReadWindows::Window* ReadWindows::windowFor(int fd, uint64_t offset, size_t n) {
  const uint64_t start = offset - offset % kWindowBytes;
  if (offset + n > start + kWindowBytes) return nullptr;  // across an edge
  Window* slot = &windows_[0];
  for (Window& w : windows_) {
    if (w.data != nullptr && w.start == start) {
      if (offset + n <= start + w.length) return &w;
      slot = &w;  // the file has grown since: map it again, longer
      break;
    }
    if (w.data == nullptr || (slot->data != nullptr && w.last_use < slot->last_use)) slot = &w;
  }
  if (maps_ >= kJudgedAfterMaps && copies_ < maps_ * kMinCopiesPerMap) {
    given_up_ = true;
    Drop();
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return nullptr;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (offset + n > size) return nullptr;  // the read that says so is the caller's
  const uint64_t length = size - start < kWindowBytes ? size - start : kWindowBytes;
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
  if (data == MAP_FAILED) {
    given_up_ = true;  // no mappings to be had for this file
    Drop();
    return nullptr;
  }
  unmap(*slot);
  *slot = Window{static_cast<const char*>(data), start, length, reads_};
  maps_++;
  return slot;
}

void ReadWindows::unmap(Window& w) {
  if (w.data != nullptr) ::munmap(const_cast<char*>(w.data), w.length);
  w = Window{};
}

void ReadWindows::Drop() {
  for (Window& w : windows_) unmap(w);
}

}  // namespace kavo::platform
