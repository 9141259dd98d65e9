#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::platform {

// Bytes of a file seen through a read-only shared mapping, populated when
// it was made, so that reading them faults nothing in. Made by
// File::MapForReading; unmapped when destroyed.
//
// Another program may cut the file short under the mapping; touching a page
// that went raises SIGBUS. Bytes are therefore only ever copied out
// (CopyOut), with a handler in place for SIGBUS while any mapping exists
// that turns such a fault inside a copy into a false return. A SIGBUS
// anywhere else goes to the handler that was there before.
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
  bool CopyOut(uint64_t at, char* dst, size_t n) const;

 private:
  const char* base_;
  uint64_t offset_;
  size_t length_;
};

}  // namespace kavo::platform
