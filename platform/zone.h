#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kavo::platform {

// What a zone says about one instant: the offset east of UTC in seconds and
// the abbreviation in force (empty for a fixed zone without a name).
struct ZoneInfo {
  int offset = 0;
  std::string abbreviation;
};

// A time zone: UTC, the process's local zone, or a fixed offset with an
// optional name. Zones are small values; copying one is cheap.
//
// The local zone is whatever the C library's localtime_r says for the
// process's TZ (or /etc/localtime), so a test pins it with
// setenv("TZ", ...) followed by tzset(). It is looked up per instant, so
// daylight-saving changes are honoured. This file is the only place that
// calls localtime_r.
class Zone {
 public:
  enum class Kind { kUTC, kLocal, kFixed };

  // A default Zone is UTC.
  Zone() = default;

  static Zone UTC() { return Zone(); }
  static Zone Local() { return Zone(Kind::kLocal, 0, std::string()); }
  // A zone always `offset_seconds` east of UTC. `name` is its abbreviation
  // (for example "MST"); without one, renderings show the offset instead.
  static Zone Fixed(int offset_seconds, std::string name = std::string()) {
    return Zone(Kind::kFixed, offset_seconds, std::move(name));
  }

  Kind kind() const { return kind_; }
  bool isUTC() const { return kind_ == Kind::kUTC; }
  bool isLocal() const { return kind_ == Kind::kLocal; }
  bool isFixed() const { return kind_ == Kind::kFixed; }

  // For a fixed zone its offset and name; 0 and "" for the others.
  int fixedOffset() const { return offset_; }
  const std::string& fixedName() const { return name_; }

  // The offset and abbreviation in force at `unix_seconds` (seconds since
  // 1970-01-01T00:00:00Z). UTC gives {0, "UTC"}; a fixed zone its offset and
  // name; Local what localtime_r gives (tm_gmtoff, tm_zone). Never fails:
  // where localtime_r cannot represent the instant, Local answers {0, "UTC"}.
  ZoneInfo lookup(int64_t unix_seconds) const;
  int offsetAt(int64_t unix_seconds) const { return lookup(unix_seconds).offset; }

  // Same kind, and for fixed zones the same offset and name.
  bool operator==(const Zone& other) const = default;

 private:
  Zone(Kind kind, int offset, std::string name)
      : kind_(kind), offset_(offset), name_(std::move(name)) {}

  Kind kind_ = Kind::kUTC;
  int offset_ = 0;
  std::string name_;
};

}  // namespace kavo::platform
