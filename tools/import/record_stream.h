#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace kavo::tools {

// The most a single record may take of the input, in bytes, and how deep
// its lists and objects may nest: far more than any entry needs (a record
// of kavo's own holds at most a few megabytes of tags), and what keeps
// memory bounded whatever the input.
inline constexpr size_t kMaxRecordBytes = size_t{16} << 20;
inline constexpr size_t kMaxRecordDepth = 64;

// Reads `in` as one JSON array and calls `onRecord` with each element in
// turn, numbered from 1, holding only that one in memory; the first error
// of `onRecord` stops the reading and is returned. Errors of the input:
// "not valid JSON: <the parser's reason>" (with a quoted token cut to
// about 200 bytes); "not a list of entries (a JSON array)"; "record N:
// longer than 16777216 bytes"; "record N: nested deeper than 64 levels".
[[nodiscard]] platform::Error ForEachJsonRecord(
    std::istream& in,
    const std::function<platform::Error(size_t n, nlohmann::json& record)>& onRecord);

}  // namespace kavo::tools
