#include "store/kv/freelist.h"

#include <algorithm>

namespace kavo::store::kv {

uint64_t FreelistBytes(uint64_t n) {
  return kPageHeaderSize + 8 * (n < kFreelistCountEscape ? n : n + 1);
}

platform::Result<std::vector<pgid_t>> DecodeFreelist(const char* run, size_t size, pgid_t hwm) {
  using R = platform::Result<std::vector<pgid_t>>;
  auto damaged = [](const std::string& what) {
    return platform::Fail<std::vector<pgid_t>>("database damaged: freelist: " + what);
  };
  PageHeader h = ReadPageHeader(run);
  if (h.flags != kFreelistPage) return damaged("page of kind " + std::to_string(h.flags));
  uint64_t n = h.count;
  size_t at = kPageHeaderSize;
  if (n == kFreelistCountEscape) {
    if (size < at + 8) return damaged("count beyond the page run");
    n = GetU64(run + at);
    at += 8;
  }
  if (n > (size - at) / 8) return damaged("ids beyond the page run");
  std::vector<pgid_t> ids(n);
  for (uint64_t i = 0; i < n; i++) ids[i] = GetU64(run + at + 8 * i);
  std::sort(ids.begin(), ids.end());
  for (uint64_t i = 0; i < n; i++) {
    if (ids[i] < 2) return damaged("names meta page " + std::to_string(ids[i]));
    if (ids[i] >= hwm)
      return damaged("names page " + std::to_string(ids[i]) + " beyond the high-water mark");
    if (i > 0 && ids[i] == ids[i - 1])
      return damaged("names page " + std::to_string(ids[i]) + " twice");
  }
  return R{std::move(ids), {}};
}

std::string EncodeFreelist(const std::vector<pgid_t>& ids, pgid_t id, uint64_t pages,
                           uint32_t page_size) {
  std::string buf(pages * page_size, '\0');
  const bool escape = ids.size() >= kFreelistCountEscape;
  WritePageHeader(buf.data(),
                  PageHeader{id, kFreelistPage,
                             static_cast<uint16_t>(escape ? kFreelistCountEscape : ids.size()),
                             static_cast<uint32_t>(pages - 1)});
  size_t at = kPageHeaderSize;
  if (escape) {
    PutU64(buf.data() + at, ids.size());
    at += 8;
  }
  for (pgid_t p : ids) {
    PutU64(buf.data() + at, p);
    at += 8;
  }
  return buf;
}

bool TakeRun(std::vector<pgid_t>* free, uint64_t n, pgid_t* first) {
  std::vector<pgid_t>& f = *free;
  if (n == 0 || f.size() < n) return false;
  size_t start = 0;
  for (size_t i = 0; i < f.size(); i++) {
    if (i > 0 && f[i] != f[i - 1] + 1) start = i;
    if (i - start + 1 == n) {
      *first = f[start];
      f.erase(f.begin() + static_cast<std::ptrdiff_t>(start),
              f.begin() + static_cast<std::ptrdiff_t>(i + 1));
      return true;
    }
  }
  return false;
}

platform::Result<uint64_t> MappedSize(uint64_t size, uint32_t page_size) {
  constexpr uint64_t kMaxMapSize = (uint64_t{1} << 48) - 1;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  for (int i = 15; i <= 30; i++) {
    if (size <= (uint64_t{1} << i)) return platform::Result<uint64_t>{uint64_t{1} << i, {}};
  }
  if (size > kMaxMapSize) return platform::Fail<uint64_t>("mmap too large");
  uint64_t m = (size + kGiB - 1) / kGiB * kGiB;
  m = (m + page_size - 1) / page_size * page_size;
  return platform::Result<uint64_t>{std::min(m, kMaxMapSize), {}};
}

}  // namespace kavo::store::kv
