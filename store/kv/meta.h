#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "store/kv/page.h"

// The meta record of pages 0 and 1 (doc/file_format.md).
namespace kavo::store::kv {

inline constexpr uint32_t kMagic = 0xED0CDAED;
inline constexpr uint32_t kVersion = 2;
inline constexpr size_t kMetaOffset = 16;  // record offset within its page
inline constexpr size_t kMetaRecordSize = 64;
inline constexpr size_t kMetaPageBytes = kMetaOffset + kMetaRecordSize;  // 80

struct Meta {
  uint32_t magic = kMagic;
  uint32_t version = kVersion;
  uint32_t page_size = 0;
  uint32_t flags = 0;
  pgid_t root = 0;        // root bucket's root page
  uint64_t sequence = 0;  // root bucket's sequence
  pgid_t freelist = 0;
  pgid_t hwm = 0;  // high-water mark: page ids in use are below it
  uint64_t txid = 0;
  uint64_t checksum = 0;
};

// 64-bit FNV-1a.
uint64_t Fnv1a64(const char* data, size_t size);

// Decodes the record at rec (kMetaRecordSize bytes).
Meta DecodeMeta(const char* rec);

// Checks magic, version and checksum in that order: "invalid database",
// "version mismatch", "checksum error". A stored checksum of 0 is accepted.
platform::Error ValidateMeta(const char* rec);

// The whole meta page (page_size bytes) for m, with its page id
// (txid mod 2) and the checksum computed over the new record.
std::string EncodeMetaPage(const Meta& m);

}  // namespace kavo::store::kv
