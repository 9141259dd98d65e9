#include "cmd/list_selection.h"

#include <optional>
#include <span>
#include <string_view>

#include "cmd/fuzzy_time.h"
#include "cmd/timer_refs.h"
#include "platform/pattern.h"

namespace kavo::cmd {
namespace {

using platform::Time;
using timeentries::TimeEntry;

using Formats = std::span<const platform::Pattern>;

Time parsedOrZero(Formats formats, const Time& now, std::string_view text) {
  platform::Result<Time> t = parseFuzzyTime(formats, now, text);
  return t.ok() ? t.value : Time();
}

// 00:00 local time of a date; a day below 1 counts back into the month
// before, so today's day minus its weekday is the most recent Sunday.
Time localMidnight(int64_t year, int month, int64_t day) {
  // On Saturday 2 March 2024 the week starts at day 2 - 6 = -4, which is 25 February.
  return Time::FromCalendar(year, month, day, 0, 0, 0, 0, platform::Zone::Local());
}

// An unknown keyword changes nothing, and ":ids" leaves the default filter on because it affects
// display only.
void readKeyword(Formats formats, const Time& now, const std::string& arg, ListSelection& sel) {
  const Time localNow = now.local();
  const platform::CivilTime today = localNow.civil();
  if (arg == ":day") {
    sel.beg = parsedOrZero(formats, now, "00:00");
    sel.end = parsedOrZero(formats, now, "23:59");
    sel.useDefaultFilter = false;
  } else if (arg == ":week") {
    sel.beg = localMidnight(today.year, today.month, today.day - today.weekday);
    sel.useDefaultFilter = false;
  } else if (arg == ":month") {
    sel.beg = localMidnight(today.year, today.month, 1);
    sel.useDefaultFilter = false;
  } else if (arg == ":year") {
    const std::string year = platform::FormatTime(localNow, "YYYY");
    // Read like typed text, so it takes the offset of `now`: in a Berlin July the year begins at
    // 00:00+02:00, whereas localMidnight uses the offset of the date itself.
    sel.beg = parsedOrZero(formats, now, year + "0101T00:00");
    sel.end = parsedOrZero(formats, now, year + "1231T23:59");
    sel.useDefaultFilter = false;
  } else if (arg == ":ids") {
    sel.showIds = true;
  }
}

}  // namespace

ListSelection pullListSelection(Formats formats, const Time& now,
                                const std::vector<std::string>& args) {
  ListSelection sel;
  PulledTags pulled = pullTagsFromArgs(args);
  sel.tags = std::move(pulled.tags);
  for (const std::string& arg : pulled.rest) {
    if (!arg.empty() && arg.front() == ':') {
      readKeyword(formats, now, arg, sel);
      continue;
    }
    TimeRange range;  // an argument without "-" gives two zero points
    if (arg.find('-') != std::string::npos) {
      // Even a range that is dropped switches the default filter off.
      sel.useDefaultFilter = false;
      std::optional<TimeRange> read = pullTimeRange(formats, now, arg);
      if (!read) continue;
      range = *read;
    }
    // A lone "-" yields two zero points and so keeps the bounds set earlier.
    if (!range.first.isZero() || !range.second.isZero()) {
      sel.beg = range.first;
      sel.end = range.second;
    }
    if (arg.starts_with("arch")) {
      sel.loadType = timeentries::TypeArchive;
      sel.useDefaultFilter = false;
    }
  }
  return sel;
}

ListSelection pullListSelection(const App& app, const std::vector<std::string>& args) {
  return pullListSelection(app.fuzzyFormats.patterns(), currentTime(app), args);
}

// The default filter goes by an entry's end or running state, so it offers no lower bound on
// starts.
std::optional<Time> startBound(const ListSelection& sel) {
  if (sel.useDefaultFilter || sel.beg.isZero()) return std::nullopt;
  return sel.beg;
}

ListJudge::ListJudge(const ListSelection& sel, const Time& now)
    : sel_(sel), endsTodayAfter_(now.add(-timeentries::TodayThreshold(now))) {}

// Of TimeEntry and of EntryView, which answer alike.
template <typename Entry>
bool ListJudge::selects(const Entry& e) const {
  // The times first: most entries fail them, and they need no look at the
  // tags. An end after endsTodayAfter_ is one less than the threshold
  // before now, as EndsToday has it.
  const bool inPeriod = sel_.useDefaultFilter
                            ? e.GetEnd().after(endsTodayAfter_) || e.IsRunning()
                            : e.GetStart().after(sel_.beg) && e.GetEnd().before(sel_.end);
  if (!inPeriod) return false;
  // The tags narrow the default listing as well: "list +work" means the
  // work entries of today.
  return hasEveryTag(e, sel_.tags);
}

bool ListJudge::operator()(const TimeEntry& e) const { return selects(e); }

bool ListJudge::operator()(const timeentries::EntryView& e) const { return selects(e); }

}  // namespace kavo::cmd
