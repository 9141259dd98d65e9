#include "store/kv/freelist.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>

#include "store/kv/damaged.h"

namespace kavo::store::kv {

namespace {

// What is wrong with the ascending ids, or "" when nothing is: the first
// fault in their order, a meta page, a page named twice or a page beyond
// the high-water mark. Strictly ascending ids name no page twice.
std::string checkIds(const std::vector<pgid_t>& ids, pgid_t hwm, bool strictly) {
  if (ids.empty()) return "";
  if (ids.front() < 2) return "names meta page " + std::to_string(ids.front());
  const size_t beyond =
      ids.back() < hwm
          ? ids.size()
          : static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), hwm) - ids.begin());
  if (!strictly) {
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(beyond);
    const auto twice = std::adjacent_find(ids.begin(), end);
    if (twice != end) return "names page " + std::to_string(*twice) + " twice";
  }
  if (beyond < ids.size()) {
    return "names page " + std::to_string(ids[beyond]) + " beyond the high-water mark";
  }
  return "";
}

}  // namespace

uint64_t FreelistBytes(uint64_t n) {
  return kPageHeaderSize + 8 * (n < kFreelistCountEscape ? n : n + 1);
}

platform::Result<std::vector<pgid_t>> DecodeFreelist(const char* run, size_t size, pgid_t hwm) {
  using R = platform::Result<std::vector<pgid_t>>;
  auto damaged = [](const std::string& what) {
    return platform::Fail<std::vector<pgid_t>>(Damaged("freelist: " + what));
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
  std::vector<pgid_t> ids;
  const char* stored = run + at;
  if constexpr (std::endian::native == std::endian::little) {
    // The stored form is the ids' own bytes: copied, not zero-filled first.
    // A run buffer is 8-byte aligned, and so is where its ids start.
    if (reinterpret_cast<uintptr_t>(stored) % alignof(pgid_t) == 0) {
      const pgid_t* first = reinterpret_cast<const pgid_t*>(stored);
      ids.assign(first, first + n);
    } else {
      ids.resize(n);
      if (n > 0) std::memcpy(ids.data(), stored, n * sizeof(pgid_t));
    }
  } else {
    ids.reserve(n);
    for (uint64_t i = 0; i < n; i++) ids.push_back(GetU64(stored + 8 * i));
  }
  // Written strictly ascending, which one pass confirms; sorted here only
  // when some other writer did not write them so.
  const bool strictly =
      std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
  if (!strictly) std::sort(ids.begin(), ids.end());
  const std::string fault = checkIds(ids, hwm, strictly);
  if (!fault.empty()) return damaged(fault);
  return R{std::move(ids), {}};
}

std::string EncodeFreelist(const std::vector<pgid_t>& ids, pgid_t id, uint64_t pages,
                           uint32_t page_size) {
  pgid_t twice = 0;
  return EncodeFreelist(ids, {}, id, pages, page_size, &twice);
}

std::string EncodeFreelist(const std::vector<pgid_t>& ids, const std::vector<pgid_t>& more,
                           pgid_t id, uint64_t pages, uint32_t page_size, pgid_t* twice) {
  std::string buf;
  EncodeFreelistInto(ids, more, id, pages, page_size, twice, &buf);
  return buf;
}

void EncodeFreelistInto(const std::vector<pgid_t>& ids, const std::vector<pgid_t>& more, pgid_t id,
                        uint64_t pages, uint32_t page_size, pgid_t* twice, std::string* out) {
  // Written in pieces rather than into a zeroed run: only the bytes after
  // the last id are zeros.
  const size_t total = pages * page_size;
  const size_t n = ids.size() + more.size();
  std::string& buf = *out;
  buf.clear();
  buf.reserve(total);
  const bool escape = n >= kFreelistCountEscape;
  char piece[4096];
  WritePageHeader(
      piece, PageHeader{id, kFreelistPage, static_cast<uint16_t>(escape ? kFreelistCountEscape : n),
                        static_cast<uint32_t>(pages - 1)});
  size_t used = kPageHeaderSize;
  if (escape) {
    PutU64(piece + used, n);
    used += 8;
  }
  buf.append(piece, used);
  *twice = 0;
  pgid_t last = 0;
  bool any = false;
  // Appends ids [from, to), which ascend, noting the first id repeated.
  auto append = [&](const pgid_t* from, const pgid_t* to) {
    if (from == to) return;
    if (*twice == 0) {
      if (any && *from == last) *twice = last;
      const pgid_t* rep = std::adjacent_find(from, to);
      if (*twice == 0 && rep != to) *twice = *rep;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // The ids' own bytes are their stored form.
      buf.append(reinterpret_cast<const char*>(from),
                 static_cast<size_t>(to - from) * sizeof(pgid_t));
    } else {
      char word[8];
      for (const pgid_t* p = from; p != to; ++p) {
        PutU64(word, *p);
        buf.append(word, 8);
      }
    }
    last = *(to - 1);
    any = true;
  };
  // Each id of the few in `more` goes in after the ids it follows.
  const pgid_t* cursor = ids.data();
  const pgid_t* const end = ids.data() + ids.size();
  for (pgid_t m : more) {
    const pgid_t* at = std::upper_bound(cursor, end, m);
    append(cursor, at);
    append(&m, &m + 1);
    cursor = at;
  }
  append(cursor, end);
  buf.append(total - buf.size(), '\0');
}

void MergeIds(std::vector<pgid_t>* into, const std::vector<pgid_t>& more) {
  std::vector<pgid_t>& ids = *into;
  if (more.size() > kFewRuns) {
    std::vector<pgid_t> merged;
    merged.reserve(ids.size() + more.size());
    std::merge(ids.begin(), ids.end(), more.begin(), more.end(), std::back_inserter(merged));
    ids = std::move(merged);
    return;
  }
  // A few ids: each run of them that falls between the same two ids goes
  // in with one move of the ids after it.
  for (auto p = more.begin(); p != more.end();) {
    auto at = std::upper_bound(ids.begin(), ids.end(), *p);
    auto q = p + 1;
    while (q != more.end() && (at == ids.end() || *q < *at)) ++q;
    ids.insert(at, p, q);
    p = q;
  }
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
