#include "platform/zone.h"

#include <ctime>
#include <type_traits>

namespace kavo::platform {

namespace {

static_assert(sizeof(time_t) == sizeof(int64_t) && std::is_signed_v<time_t>,
              "instants are passed to localtime_r unchanged");

}  // namespace

ZoneInfo Zone::lookup(int64_t unix_seconds) const {
  switch (kind_) {
    case Kind::kUTC:
      return ZoneInfo{0, "UTC"};
    case Kind::kFixed:
      return ZoneInfo{offset_, name_};
    case Kind::kLocal:
      break;
  }
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  // localtime_r fails (EOVERFLOW) where the year does not fit an int; such
  // instants are read as UTC rather than left undefined.
  if (localtime_r(&t, &tm) == nullptr) return ZoneInfo{0, "UTC"};
  return ZoneInfo{static_cast<int>(tm.tm_gmtoff), tm.tm_zone != nullptr ? tm.tm_zone : ""};
}

}  // namespace kavo::platform
