#include "platform/zone.h"

#include <ctime>
#include <mutex>
#include <set>
#include <type_traits>

namespace kavo::platform {

namespace {

static_assert(sizeof(time_t) == sizeof(int64_t) && std::is_signed_v<time_t>,
              "instants are passed to localtime_r unchanged");

// localtime_r's offset at t; 0 where it cannot represent t.
int localtimeOffset(int64_t t) {
  const time_t at = static_cast<time_t>(t);
  struct tm tm {};
  if (localtime_r(&at, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

// Spans of instants over which the local offset is one value, found by
// asking localtime_r around an instant: outward in steps that double from
// an hour up to kMaxStep while the offset stays, then halving the last step
// down to the second where it changes. Offsets that change and change back
// within one step would go unseen; no zone's history has two changes so
// close together (daylight-saving seasons last months). A span reaches at
// most kReach either way of the instant it was found from, so a zone
// without changes is asked again once a year of instants has passed.
constexpr int64_t kMaxStep = 4 * 86400;
constexpr int64_t kReach = 400 * 86400;
// A command asks for few offsets (kavo status, a day's listing) or for
// many (a whole history): the first ones are asked directly, so that only
// the second kind pays for finding spans.
constexpr unsigned kAskedFirst = 64;
// Instants this far from 0 are asked directly: the steps stay far from
// overflow, and no stored time lies there.
constexpr int64_t kCachedRange = int64_t{1} << 50;

struct Span {
  int64_t from = 0, to = -1;  // [from, to]; empty when to < from
  int offset = 0;
};

// The last four spans found by this thread, and the C library's zone state
// they were found under: a tzset for another TZ changes it, and they go.
struct LocalSpans {
  const char* names[2] = {nullptr, nullptr};
  long seconds_west = 0;
  int daylight_saving = 0;
  Span spans[4];
  unsigned next = 0;   // the slot the next span takes
  unsigned asked = 0;  // offsets asked of localtime_r without finding a span

  bool current() const {
    return names[0] == tzname[0] && names[1] == tzname[1] && seconds_west == timezone &&
           daylight_saving == daylight;
  }
  void remember() {
    if (current()) return;
    names[0] = tzname[0];
    names[1] = tzname[1];
    seconds_west = timezone;
    daylight_saving = daylight;
    for (Span& s : spans) s = Span();
  }
};
thread_local LocalSpans t_spans;

// The last instant from t towards dir (+1 or -1) up to which the offset is
// `offset` without a break, at most kReach away.
int64_t spanEnd(int64_t t, int offset, int64_t dir) {
  int64_t same = t;
  int64_t step = 3600;
  while ((same - t) * dir < kReach) {
    const int64_t probe = same + dir * step;
    if (localtimeOffset(probe) == offset) {
      same = probe;
      step = step * 2 < kMaxStep ? step * 2 : kMaxStep;
      continue;
    }
    int64_t other = probe;
    while ((other - same) * dir > 1) {
      const int64_t mid = same + (other - same) / 2;
      if (localtimeOffset(mid) == offset) {
        same = mid;
      } else {
        other = mid;
      }
    }
    return same;
  }
  return same;
}

std::mutex g_names_mu;

}  // namespace

const std::string* Zone::KeptName(std::string_view name) {
  static std::set<std::string, std::less<>> names;
  std::lock_guard<std::mutex> lock(g_names_mu);
  auto it = names.find(name);
  if (it == names.end()) it = names.emplace(name).first;
  return &*it;
}

const std::string& Zone::fixedName() const {
  static const std::string none;
  return name_ != nullptr ? *name_ : none;
}

int Zone::LocalOffset(int64_t unix_seconds) {
  LocalSpans& c = t_spans;
  if (c.current()) {
    for (const Span& s : c.spans) {
      if (unix_seconds >= s.from && unix_seconds <= s.to) return s.offset;
    }
  }
  const int offset = localtimeOffset(unix_seconds);
  if (c.asked < kAskedFirst) {
    c.asked++;
    return offset;
  }
  if (unix_seconds <= -kCachedRange || unix_seconds >= kCachedRange) return offset;
  // The first localtime_r of a process sets up the zone state, so it is
  // read after the call.
  c.remember();
  Span& s = c.spans[c.next++ % 4];
  s.offset = offset;
  s.from = spanEnd(unix_seconds, offset, -1);
  s.to = spanEnd(unix_seconds, offset, +1);
  return offset;
}

ZoneInfo Zone::lookup(int64_t unix_seconds) const {
  switch (kind_) {
    case Kind::kUTC:
      return ZoneInfo{0, "UTC"};
    case Kind::kFixed:
      return ZoneInfo{offset_, fixedName()};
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
