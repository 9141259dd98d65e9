// What a report costs beside what kavo list costs over the same entries:
// 10,000 finished entries with two tags each, spread over one year, and
// `kavo list :year` against `kavo-report :year` in each of its views. Each
// iteration is a whole invocation in-process, start-up and loading
// included, as each command is a new process.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cmd/context.h"
#include "cmd/run.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/time.h"
#include "timeentries/model.h"
#include "tools/report/report_run.h"

using namespace kavo;

namespace {

constexpr int kEntries = 10000;

class BenchHome {
 public:
  BenchHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kavo-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~BenchHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

platform::Time local(int64_t y, int mo, int d, int h, int mi) {
  return platform::Time::FromCalendar(y, mo, d, h, mi, 0, 0, platform::Zone::Local());
}

// The configuration home, filled once: one entry of 45 minutes every 50
// minutes from 2 January 2024 on (until mid-December), in the default
// database location. Filling skips the data syncs.
const std::string& Filled() {
  static BenchHome home;
  static bool filled = false;
  if (!filled) {
    filled = true;
    const std::string dir = home.path() + "/kavo";
    mkdir(dir.c_str(), 0755);
    store::kv::Options fast;
    fast.no_sync = true;
    std::ostringstream sink;
    auto db = timeentries::LoadDatabase(dir, "kavo.db", "kavoarch.db", sink, &fast);
    const platform::Time first = local(2024, 1, 2, 8, 0);
    for (int i = 0; i < kEntries && db.value; ++i) {
      const platform::Time start = first.add(platform::kMinute * (50LL * i));
      auto tags = std::make_shared<timeentries::TagCollection>();
      tags->Push("project-" + std::to_string(i % 17));
      tags->Push(i % 3 == 0 ? "meeting" : "client");
      auto e = timeentries::CreateTimeEntry(start, start.add(platform::kMinute * 45), tags);
      (void)db.value->SaveTimeEntry(e.value);
    }
  }
  return home.path();
}

struct Invocation {
  Invocation() : clock(local(2024, 12, 31, 12, 0)) {
    env.set("HOME", Filled());
    env.set("XDG_CONFIG_HOME", Filled());
  }
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  platform::FixedClock clock;
  platform::MapEnv env;
  cmd::Context ctx{in, out, err, clock, env};
};

void finish(benchmark::State& state, const Invocation& inv, int code) {
  if (code != 0 || inv.out.str().empty()) state.SkipWithError(("failed: " + inv.err.str()).c_str());
}

void BM_KavoListYear(benchmark::State& state) {
  for (auto _ : state) {
    Invocation inv;
    finish(state, inv, cmd::run({"list", ":year"}, inv.ctx));
  }
}
BENCHMARK(BM_KavoListYear)->Unit(benchmark::kMillisecond);

void BM_KavoReportYear(benchmark::State& state, std::vector<std::string> args) {
  args.insert(args.begin(), ":year");
  for (auto _ : state) {
    Invocation inv;
    finish(state, inv, tools::report::runReport(args, inv.ctx, {true, 120}));
  }
}
BENCHMARK_CAPTURE(BM_KavoReportYear, by_tag, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoReportYear, by_day, {"--by", "day"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoReportYear, by_day_split, {"--by", "day", "--split"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoReportYear, by_tag_csv, {"--format", "csv"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoReportYear, by_week_chart, {"--by", "week", "--chart"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KavoReportYear, by_month_json, {"--by", "month", "--format", "json"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  Filled();  // not timed
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
