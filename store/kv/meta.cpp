/*
 * Turns a meta record into bytes and back, and checks it. DecodeMeta and EncodeMetaPage must keep
 * the same field offsets. The hash covers the 56 bytes before the checksum field, on writing and
 * on checking alike.
 */
#include "store/kv/meta.h"

namespace kavo::store::kv {

uint64_t Fnv1a64(const char* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; i++) {
    // Without the cast a byte of 0x80 or more would sign-extend where char is signed and give
    // another hash.
    h ^= static_cast<uint8_t>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

Meta DecodeMeta(const char* rec) {
  Meta m;
  m.magic = GetU32(rec + 0);
  m.version = GetU32(rec + 4);
  m.page_size = GetU32(rec + 8);
  m.flags = GetU32(rec + 12);
  m.root = GetU64(rec + 16);
  m.sequence = GetU64(rec + 24);
  m.freelist = GetU64(rec + 32);
  m.hwm = GetU64(rec + 40);
  m.txid = GetU64(rec + 48);
  m.checksum = GetU64(rec + 56);
  return m;
}

platform::Error ValidateMeta(const char* rec) {
  Meta m = DecodeMeta(rec);
  if (m.magic != kMagic) return platform::Error::Damaged("invalid database");
  if (m.version != kVersion) return platform::Error::Damaged("version mismatch");
  if (m.checksum != 0 && m.checksum != Fnv1a64(rec, 56)) {
    return platform::Error::Damaged("checksum error");
  }
  return platform::Error();
}

std::string EncodeMetaPage(const Meta& m) {
  std::string page(m.page_size, '\0');
  WritePageHeader(page.data(), PageHeader{m.txid % 2, kMetaPage, 0, 0});
  char* rec = page.data() + kMetaOffset;
  PutU32(rec + 0, m.magic);
  PutU32(rec + 4, m.version);
  PutU32(rec + 8, m.page_size);
  PutU32(rec + 12, m.flags);
  PutU64(rec + 16, m.root);
  PutU64(rec + 24, m.sequence);
  PutU64(rec + 32, m.freelist);
  PutU64(rec + 40, m.hwm);
  PutU64(rec + 48, m.txid);
  // Comes last, since it hashes the fields just written; m.checksum is ignored.
  PutU64(rec + 56, Fnv1a64(rec, 56));
  return page;
}

}  // namespace kavo::store::kv
