// The period rule of kavo-export and kavo-report, end to end: an entry
// belongs to the period that holds its start, so consecutive periods share
// every entry out exactly; period bounds are local midnight at their own
// offset; words that select nothing are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/pattern.h"
#include "tools/common/companion_fixture.h"
#include "tools/common/period_selection.h"

namespace kavo::tools {
namespace {

using nlohmann::json;
using testing::ToolRun;

class PeriodRuleTest : public testing::CompanionTest {
 protected:
  // The clock in April, summer time (+02:00); March was +01:00 until the
  // change on the 31st at 02:00.
  PeriodRuleTest() { setNow(2024, 4, 10, 12, 0); }

  // Three entries around the end of March, and a timer started after it.
  void storeMonthBoundary() {
    finished(at(2024, 3, 29, 9, 0), at(2024, 3, 29, 17, 0), {"work"});
    finished(at(2024, 3, 31, 22, 0), at(2024, 4, 1, 2, 0), {"oncall"});
    finished(at(2024, 4, 2, 9, 0), at(2024, 4, 2, 17, 0), {"work"});
    running(at(2024, 4, 8, 9, 0), {"run"});
  }

  json reportJson(std::vector<std::string> args) {
    args.insert(args.end(), {"--format", "json"});
    const ToolRun r = reportRun(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out);
  }
  int64_t reportSeconds(const std::vector<std::string>& args) {
    return reportJson(args)["total"]["seconds"].get<int64_t>();
  }
  std::vector<std::string> exportedStarts(const std::vector<std::string>& args) {
    const ToolRun r = exportRun(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> starts;
    for (const json& e : json::parse(r.out)) starts.push_back(e["start"].get<std::string>());
    return starts;
  }
};

TEST_F(PeriodRuleTest, AnEntryAcrossTheEndOfAMonthBelongsToTheMonthItBeganIn) {
  storeMonthBoundary();
  constexpr int64_t kHour = 3600;
  EXPECT_EQ(reportSeconds({"20240301-20240401"}), 12 * kHour);
  // The timer started on the 8th counts up to now, 12:00 on the 10th.
  EXPECT_EQ(reportSeconds({"20240401-20240501"}), 8 * kHour + 51 * kHour);
  EXPECT_EQ(reportSeconds({"20240301-20240501"}), 20 * kHour + 51 * kHour);
  EXPECT_EQ(exportedStarts({"20240301-20240401"}),
            (std::vector<std::string>{"2024-03-31T22:00:00+02:00", "2024-03-29T09:00:00+01:00"}));
  EXPECT_EQ(exportedStarts({"20240401-20240501"}),
            (std::vector<std::string>{"2024-04-08T09:00:00+02:00", "2024-04-02T09:00:00+02:00"}));
  EXPECT_EQ(exportedStarts({"20240301-20240501"}).size(), 4u);
}

TEST_F(PeriodRuleTest, ARunningTimerStaysOutOfARangeThatEndedBeforeItBegan) {
  storeMonthBoundary();
  const ToolRun r = exportRun({"20240301-20240310", "--format", "csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("run"), std::string::npos) << r.out;
  const json march = reportJson({":month", "+run"});
  EXPECT_EQ(march["total"]["seconds"], 51 * 3600);
  EXPECT_EQ(reportJson({"20240301-20240310", "+run"})["total"]["entries"], 0);
}

TEST_F(PeriodRuleTest, SplitCutsAtLocalMidnightAndItsDaysAddUpToTheUnsplitTotal) {
  storeMonthBoundary();
  const json split = reportJson({"--by", "day", "--split", "20240301-20240401"});
  std::vector<std::pair<std::string, int64_t>> days;
  int64_t sum = 0;
  for (const json& row : split["rows"]) {
    days.emplace_back(row["day"].get<std::string>(), row["seconds"].get<int64_t>());
    sum += row["seconds"].get<int64_t>();
  }
  // The on-call entry gives two hours to the 31st and two to April 1st.
  EXPECT_EQ(days,
            (std::vector<std::pair<std::string, int64_t>>{
                {"2024-03-29", 8 * 3600}, {"2024-03-31", 2 * 3600}, {"2024-04-01", 2 * 3600}}));
  EXPECT_EQ(sum, split["total"]["seconds"].get<int64_t>());
  EXPECT_EQ(sum, reportSeconds({"--by", "day", "20240301-20240401"}));
  // Unsplit, the entry counts whole for the day it began on.
  const json whole = reportJson({"--by", "day", "20240301-20240401"});
  EXPECT_EQ(whole["rows"][1]["day"], "2024-03-31");
  EXPECT_EQ(whole["rows"][1]["seconds"], 4 * 3600);
}

TEST_F(PeriodRuleTest, BoundsAreLocalMidnightAtTheirOwnOffset) {
  // 23:30 on the last day of February, winter time: outside March, though
  // March 1st 00:00 at today's summer offset is 23:00 of that day.
  finished(at(2024, 2, 29, 23, 30), at(2024, 2, 29, 23, 50), {"late"});
  finished(at(2024, 3, 1, 8, 0), at(2024, 3, 1, 9, 0), {"early"});
  const json march = reportJson({"20240301-20240401"});
  EXPECT_EQ(march["from"], "2024-03-01T00:00:00+01:00");
  EXPECT_EQ(march["to"], "2024-04-01T00:00:00+02:00");
  EXPECT_EQ(march["total"]["entries"], 1);
  EXPECT_EQ(march["rows"][0]["tag"], "early");
  // The calendar words are calendar periods in the same way.
  setNow(2024, 3, 20, 12, 0);
  const json month = reportJson({":month"});
  EXPECT_EQ(month["from"], "2024-03-01T00:00:00+01:00");
  EXPECT_EQ(month["to"], "2024-04-01T00:00:00+02:00");
  const json year = reportJson({":year"});
  EXPECT_EQ(year["from"], "2024-01-01T00:00:00+01:00");
  EXPECT_EQ(year["to"], "2025-01-01T00:00:00+01:00");
  // Sunday the 31st is 23 hours long.
  setNow(2024, 3, 31, 12, 0);
  const json day = reportJson({":day"});
  EXPECT_EQ(day["from"], "2024-03-31T00:00:00+01:00");
  EXPECT_EQ(day["to"], "2024-04-01T00:00:00+02:00");
  EXPECT_EQ(reportJson({":week"})["to"], "2024-04-07T00:00:00+02:00");
}

TEST_F(PeriodRuleTest, AWeekBeginsOnTheWeekdayAsked) {
  const struct {
    platform::Time now;
    int firstWeekday;
    platform::Time from, to;
  } cases[] = {
      // A Sunday; the week holds the change to summer time (167 hours).
      {at(2024, 3, 31, 12, 0), kSunday, at(2024, 3, 31, 0, 0), at(2024, 4, 7, 0, 0)},
      {at(2024, 3, 31, 12, 0), 1, at(2024, 3, 25, 0, 0), at(2024, 4, 1, 0, 0)},
      {at(2024, 4, 1, 0, 0), 1, at(2024, 4, 1, 0, 0), at(2024, 4, 8, 0, 0)},  // Monday midnight
      {at(2024, 4, 6, 23, 59), kSunday, at(2024, 3, 31, 0, 0), at(2024, 4, 7, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::FormatTime(c.now, "YYYY-MM-DD hh:mm") + " from weekday " +
                 std::to_string(c.firstWeekday));
    const std::optional<Period> week = CalendarPeriod(":week", c.now, c.firstWeekday);
    ASSERT_TRUE(week && week->from && week->to);
    EXPECT_EQ(week->from->unixSeconds(), c.from.unixSeconds());
    EXPECT_EQ(week->to->unixSeconds(), c.to.unixSeconds());
  }
}

TEST_F(PeriodRuleTest, WordsThatSelectNothingAreRefusedByBothPrograms) {
  finished(at(2024, 3, 29, 9, 0), at(2024, 3, 29, 17, 0), {"work"});
  const struct {
    const char* word;
    const char* reason;
  } cases[] = {
      {":wek", "unknown selection word \":wek\""},
      {"yesterday", "unknown selection word \"yesterday\""},
      {":ids", "unknown selection word \":ids\""},
      {"2024-03-01-2024-03-10", "cannot read the range \"2024-03-01-2024-03-10\""},
      {"9:00-10:00-11:00", "cannot read the range \"9:00-10:00-11:00\""},
      {"20240301-tomorrow", "cannot read the range \"20240301-tomorrow\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const ToolRun exported = exportRun({c.word});
    EXPECT_EQ(exported.code, 1);
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(exported.err, std::string("kavo-export: ") + c.reason + "\n");
    const ToolRun reported = reportRun({c.word});
    EXPECT_EQ(reported.code, 1);
    EXPECT_EQ(reported.out, "");
    EXPECT_EQ(reported.err, std::string("kavo-report: ") + c.reason + "\n");
  }
}

// Random entries, finished and running, across the change to summer time;
// random ranges a-b, b-c and a-c: the first two always add up to the
// third, in the report's seconds and in the entries exported.
TEST_F(PeriodRuleTest, ConsecutiveRangesAddUpToTheirUnion) {
  setNow(2024, 5, 1, 12, 0);
  std::mt19937 random(20240331);
  const platform::Time first = at(2024, 3, 1, 0, 0);
  const int64_t minutes = (at(2024, 4, 30, 0, 0).unixSeconds() - first.unixSeconds()) / 60;
  std::uniform_int_distribution<int64_t> minute(0, minutes);
  std::uniform_int_distribution<int64_t> length(0, 30 * 60);
  std::set<int64_t> taken;
  for (int i = 0; i < 40; ++i) {
    const int64_t m = minute(random);
    if (!taken.insert(m).second) continue;
    const platform::Time start = platform::Time::FromUnix(first.unixSeconds() + m * 60).local();
    if (i % 10 == 0) {
      running(start, {"run"});
    } else {
      finished(start, platform::Time::FromUnix(start.unixSeconds() + length(random) * 60).local(),
               {i % 3 == 0 ? "a" : "b"});
    }
  }
  const auto typed = [&](int64_t m) {
    return platform::FormatTime(platform::Time::FromUnix(first.unixSeconds() + m * 60).local(),
                                "YYYYMMDDThh:mm");
  };
  for (int round = 0; round < 12; ++round) {
    std::vector<int64_t> cut = {minute(random), minute(random), minute(random)};
    std::sort(cut.begin(), cut.end());
    const std::string a = typed(cut[0]), b = typed(cut[1]), c = typed(cut[2]);
    SCOPED_TRACE(a + " " + b + " " + c);
    const json whole = reportJson({a + "-" + c});
    EXPECT_EQ(reportSeconds({a + "-" + b}) + reportSeconds({b + "-" + c}),
              whole["total"]["seconds"].get<int64_t>());
    const std::vector<std::string> left = exportedStarts({a + "-" + b});
    const std::vector<std::string> right = exportedStarts({b + "-" + c});
    std::vector<std::string> both = right;
    both.insert(both.end(), left.begin(), left.end());
    EXPECT_EQ(both, exportedStarts({a + "-" + c}));
    EXPECT_EQ(whole["total"]["entries"].get<size_t>(), both.size());
    // Split by day, the same entries give the same total.
    const json split = reportJson({"--by", "day", "--split", a + "-" + c});
    int64_t days = 0;
    for (const json& row : split["rows"]) days += row["seconds"].get<int64_t>();
    EXPECT_EQ(days, whole["total"]["seconds"].get<int64_t>());
  }
}

}  // namespace
}  // namespace kavo::tools
