#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo::platform {

// Serves small positioned reads of one open file from a few read-only
// mappings of aligned stretches of it ("windows"), so that a walk over
// thousands of pages copies them without a system call each.
//
// Only worth it where reads come many and close together: a file starts
// with none, maps after kReadsBeforeMapping small reads, and gives mapping
// up when the windows it maps are hardly used before they are dropped again
// (pages scattered over a large file). Few windows stay mapped, so what the
// mappings add to resident memory stays small however large the file.
//
// A mapping reflects writes made to the file through the descriptor, and a
// window is never mapped past the file's length as it was when mapped.
// Reads that reach past that, cross a window's edge, or fault (see
// CopyFromMapping) are left to the caller.
class ReadWindows {
 public:
  static constexpr uint64_t kWindowBytes = uint64_t{4} << 20;
  static constexpr size_t kMaxWindows = 4;
  static constexpr size_t kMaxReadBytes = 16 << 10;
  static constexpr uint64_t kReadsBeforeMapping = 64;

  ReadWindows() = default;
  ~ReadWindows() { Drop(); }
  ReadWindows(const ReadWindows&) = delete;
  ReadWindows& operator=(const ReadWindows&) = delete;

  // Fills buf from the bytes at offset of the file open as fd when a
  // window holds them all; false when the caller must read them itself.
  bool Read(int fd, uint64_t offset, std::span<char> buf);

  // Unmaps every window: for a file whose length is cut, or that closes.
  void Drop();

 private:
  struct Window {
    const char* data = nullptr;
    uint64_t start = 0;
    uint64_t length = 0;  // may end short of kWindowBytes at the file's end
    uint64_t last_use = 0;
  };
  // The window holding [offset, offset + n), mapping it (in place of the
  // least recently used) when allowed; null when none can.
  Window* windowFor(int fd, uint64_t offset, size_t n);
  void unmap(Window& w);

  Window windows_[kMaxWindows];
  uint64_t reads_ = 0;   // small reads asked for
  uint64_t copies_ = 0;  // small reads served from a window
  uint64_t maps_ = 0;
  bool given_up_ = false;
};

}  // namespace kavo::platform
