#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "store/kv/page.h"

// The freelist page run and the allocation of page runs (doc/file_format.md).
namespace kavo::store::kv {

// Bytes a freelist of n ids occupies: 16 + 8n, and 8 more for the count
// word of the 0xFFFF form from 65535 ids on.
uint64_t FreelistBytes(uint64_t n);

// Decodes the freelist run (header included, size bytes). Every id must lie
// in [2, hwm) and occur once; the result ascends.
platform::Result<std::vector<pgid_t>> DecodeFreelist(const char* run, size_t size, pgid_t hwm);

// The run of pages pages starting at page id, listing ids (ascending).
std::string EncodeFreelist(const std::vector<pgid_t>& ids, pgid_t id, uint64_t pages,
                           uint32_t page_size);
// The same listing the ids of both ascending lists, merged as it is
// written; *twice is set to the lowest id listed twice, 0 when none is.
std::string EncodeFreelist(const std::vector<pgid_t>& ids, const std::vector<pgid_t>& more,
                           pgid_t id, uint64_t pages, uint32_t page_size, pgid_t* twice);
// The same into *out, replacing what it held: a buffer kept across commits
// keeps its memory, which a run of many pages would otherwise fault in
// again each time.
void EncodeFreelistInto(const std::vector<pgid_t>& ids, const std::vector<pgid_t>& more, pgid_t id,
                        uint64_t pages, uint32_t page_size, pgid_t* twice, std::string* out);

// Puts the ascending ids of `more` into the ascending *into, in time
// proportional to their sizes.
void MergeIds(std::vector<pgid_t>* into, const std::vector<pgid_t>& more);
// Up to this many ids, MergeIds moves the ids already there once per run
// of new ones instead of merging element by element.
inline constexpr size_t kFewRuns = 64;

// Takes the lowest-starting run of n consecutive ids out of free
// (ascending). False when there is none.
bool TakeRun(std::vector<pgid_t>* free, uint64_t n, pgid_t* first);

// The mapped size M for a file of size bytes: the smallest power of two
// from 32 KiB to 1 GiB that is at least size; above, size rounded up to
// whole GiB and then to whole pages. "mmap too large" above 2^48 - 1.
platform::Result<uint64_t> MappedSize(uint64_t size, uint32_t page_size);

}  // namespace kavo::store::kv
