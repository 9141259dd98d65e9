#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// On-disk constants and little-endian field access of the database file
// (doc/file_format.md). Fields are read and written through memcpy, never
// through casts of unaligned memory.
namespace kavo::store::kv {

using pgid_t = uint64_t;

inline constexpr uint16_t kBranchPage = 0x01;
inline constexpr uint16_t kLeafPage = 0x02;
inline constexpr uint16_t kMetaPage = 0x04;
inline constexpr uint16_t kFreelistPage = 0x10;

inline constexpr uint32_t kBucketElement = 0x01;  // leaf element flag

inline constexpr size_t kPageHeaderSize = 16;
inline constexpr size_t kElementSize = 16;  // branch and leaf elements alike
inline constexpr size_t kBucketHeaderSize = 16;
// The value of a newly created, empty bucket: header plus an empty leaf.
inline constexpr size_t kEmptyInlineBucketSize = kBucketHeaderSize + kPageHeaderSize;

inline constexpr size_t kMaxKeySize = 32768;
inline constexpr size_t kMaxValueSize = 2147483646;  // 2^31 - 2
inline constexpr size_t kMaxElements = 65534;
inline constexpr size_t kFreelistCountEscape = 0xFFFF;

// A database file stays below 2^48 bytes ("mmap too large" beyond).
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 48;

// The byte offset of page `id`: false when it would lie beyond
// kMaxFileBytes. Every offset is made here, so that no page id, however
// damaged, can wrap round to another place in the file (a meta page).
inline bool PageOffset(uint64_t id, uint64_t page_size, uint64_t* offset) {
  if (page_size == 0 || id > kMaxFileBytes / page_size) return false;
  *offset = id * page_size;
  return true;
}

inline uint16_t GetU16(const char* p) {
  uint8_t b[2];
  std::memcpy(b, p, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t GetU32(const char* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t GetU64(const char* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline void PutU16(char* p, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::memcpy(p, b, 2);
}
inline void PutU32(char* p, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  std::memcpy(p, b, 4);
}
inline void PutU64(char* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The 16-byte header at the start of every page (and of an inline page image).
struct PageHeader {
  pgid_t id = 0;
  uint16_t flags = 0;
  uint16_t count = 0;
  uint32_t overflow = 0;
};

inline PageHeader ReadPageHeader(const char* p) {
  return PageHeader{GetU64(p), GetU16(p + 8), GetU16(p + 10), GetU32(p + 12)};
}
inline void WritePageHeader(char* p, const PageHeader& h) {
  PutU64(p, h.id);
  PutU16(p + 8, h.flags);
  PutU16(p + 10, h.count);
  PutU32(p + 12, h.overflow);
}

// Keys compare as unsigned bytes, a prefix first; std::string_view's
// comparison (char_traits<char>::compare is memcmp-like, unsigned) does that.
inline int CompareKeys(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace kavo::store::kv
