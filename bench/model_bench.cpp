// What the time-entry database costs per operation: loading the running
// and finished entries (what list, tags, @N lookups and stop do first) over
// 1,000 and 10,000 stored entries with two tags each, and saving one entry.
// Besides the time, each reports the file opens, commits and data syncs it
// made, counted at the store's file seam.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/time.h"
#include "store/testing/counting_file_system.h"
#include "timeentries/model.h"

using namespace kavo;
using timeentries::KavoDB;
using timeentries::TimeEntry;

namespace {

class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kavo-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::unique_ptr<KavoDB> Open(const std::string& dir, const store::kv::Options* options) {
  std::ostringstream sink;
  auto loaded = timeentries::LoadDatabase(dir, "kavo.db", "kavoarch.db", sink, options);
  return std::move(loaded.value);
}

TimeEntry Finished(int i) {
  const platform::Time start = platform::Time::FromUnix(1700000000 + 3600LL * i, 0);
  auto tags = std::make_shared<timeentries::TagCollection>();
  tags->Push("project-" + std::to_string(i % 17));
  tags->Push("client");
  return TimeEntry("uuid-" + std::to_string(i), start,
                   platform::Time::FromUnix(1700000000 + 3600LL * i + 1800, 0), tags);
}

// One directory per entry count, filled once for the whole run. Filling
// skips the data syncs: what it measures is the load, not the fill.
const std::string& Filled(int entries) {
  static std::map<int, std::unique_ptr<BenchDir>> dirs;
  auto& dir = dirs[entries];
  if (!dir) {
    dir = std::make_unique<BenchDir>();
    store::kv::Options fast;
    fast.no_sync = true;
    auto kdb = Open(dir->path(), &fast);
    for (int i = 0; i < entries; ++i) (void)kdb->SaveTimeEntry(Finished(i));
  }
  return dir->path();
}

void Report(benchmark::State& state, const store::testing::FileCounts& n) {
  auto avg = benchmark::Counter::kAvgIterations;
  state.counters["opens"] = benchmark::Counter(static_cast<double>(n.opens), avg);
  state.counters["commits"] = benchmark::Counter(static_cast<double>(n.commits), avg);
  state.counters["syncs"] = benchmark::Counter(static_cast<double>(n.syncs + n.full_syncs), avg);
}

// LoadTimeEntryCollection caches per process, so every iteration is a new
// KavoDB, as every kavo process is; opening it is not timed.
void BM_LoadNoArchive(benchmark::State& state) {
  const std::string& dir = Filled(static_cast<int>(state.range(0)));
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  store::testing::FileCounts total;
  for (auto _ : state) {
    state.PauseTiming();
    auto kdb = Open(dir, &options);
    fs.reset();
    state.ResumeTiming();
    const int loaded = kdb->LoadTimeEntryCollection(timeentries::TypeNoArchive).Length();
    state.PauseTiming();
    if (loaded != state.range(0)) state.SkipWithError("entries missing");
    const auto& n = fs.counts();
    total.opens += n.opens;
    total.commits += n.commits;
    total.syncs += n.syncs;
    total.full_syncs += n.full_syncs;
    kdb.reset();
    state.ResumeTiming();
  }
  Report(state, total);
}
BENCHMARK(BM_LoadNoArchive)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One SaveTimeEntry of a new finished entry with two tags, with the data
// syncs on, as kavo runs.
void BM_SaveTimeEntry(benchmark::State& state) {
  BenchDir dir;
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  auto kdb = Open(dir.path(), &options);
  fs.reset();
  int i = 0;
  for (auto _ : state) {
    if (!kdb->SaveTimeEntry(Finished(i++)).ok()) state.SkipWithError("save failed");
  }
  Report(state, fs.counts());
}
BENCHMARK(BM_SaveTimeEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
