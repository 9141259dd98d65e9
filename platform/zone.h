#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kavo::platform {

// What a zone says about one instant: the offset east of UTC in seconds and
// the abbreviation in force (empty for a fixed zone without a name).
struct ZoneInfo {
  int offset = 0;
  std::string abbreviation;
};

// A time zone: UTC, the process's local zone, or a fixed offset with an
// optional name. Zones are small values, copied as plainly as an integer:
// every time read carries one. A fixed zone's name is kept once for the
// whole process, however many zones share it.
//
// The local zone is whatever the C library's localtime_r says for the
// process's TZ (or /etc/localtime), so a test pins it with
// setenv("TZ", ...) followed by tzset(). It is looked up per instant, so
// daylight-saving changes are honoured. This file is the only place that
// calls localtime_r. offsetAt does not call it for every instant: past
// the first few, it keeps the span of instants around the last few answers
// over which the local offset stays the same (zone.cpp says how the spans
// are found).
class Zone {
 public:
  enum class Kind { kUTC, kLocal, kFixed };

  // A default Zone is UTC.
  Zone() = default;

  static Zone UTC() { return Zone(); }
  static Zone Local() { return Zone(Kind::kLocal, 0, nullptr); }
  // A zone always `offset_seconds` east of UTC. `name` is its abbreviation
  // (for example "MST"); without one, renderings show the offset instead.
  static Zone Fixed(int offset_seconds, std::string_view name = std::string_view()) {
    return Zone(Kind::kFixed, offset_seconds, name.empty() ? nullptr : KeptName(name));
  }

  Kind kind() const { return kind_; }
  bool isUTC() const { return kind_ == Kind::kUTC; }
  bool isLocal() const { return kind_ == Kind::kLocal; }
  bool isFixed() const { return kind_ == Kind::kFixed; }

  // For a fixed zone its offset and name; 0 and "" for the others.
  int fixedOffset() const { return offset_; }
  const std::string& fixedName() const;

  // The offset and abbreviation in force at `unix_seconds` (seconds since
  // 1970-01-01T00:00:00Z). UTC gives {0, "UTC"}; a fixed zone its offset and
  // name; Local what localtime_r gives (tm_gmtoff, tm_zone). Never fails:
  // where localtime_r cannot represent the instant, Local answers {0, "UTC"}.
  ZoneInfo lookup(int64_t unix_seconds) const;
  // lookup(unix_seconds).offset, without the abbreviation.
  int offsetAt(int64_t unix_seconds) const {
    return kind_ == Kind::kLocal ? LocalOffset(unix_seconds) : offset_;
  }

  // Same kind, and for fixed zones the same offset and name.
  bool operator==(const Zone& other) const = default;

 private:
  Zone(Kind kind, int offset, const std::string* name)
      : kind_(kind), offset_(offset), name_(name) {}

  // The process's one copy of `name`, kept until it exits.
  static const std::string* KeptName(std::string_view name);
  static int LocalOffset(int64_t unix_seconds);

  Kind kind_ = Kind::kUTC;
  int offset_ = 0;
  const std::string* name_ = nullptr;  // kept: equal names are one pointer
};

}  // namespace kavo::platform
