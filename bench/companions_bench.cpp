// What kavo-export and kavo-import cost over 10,000 entries, beside what
// `kavo list :year` costs over the same entries: an import into an empty
// configuration home (start-up, reading, checking and writing, in one
// transaction per file), an export of every entry in kavo's JSON, and the
// listing. Each run is the program's whole work, in-process. The home lies
// on tmpfs (/dev/shm) where there is one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_files.h"
#include "cmd/context.h"
#include "cmd/run.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "tools/export/export_command.h"
#include "tools/import/import_command.h"

using namespace kavo;

namespace {

constexpr int kEntries = 10'000;

class BenchHome {
 public:
  BenchHome() {
    path_ = bench::MakeScratchFolder("kavo-companions");
    env_.set("HOME", path_);
    env_.set("XDG_CONFIG_HOME", path_);
    // The last day of the year of the entries, so that :year holds them all.
    clock_.set(platform::Time::FromCalendar(2024, 12, 31, 18, 0, 0, 0, platform::Zone::Local()));
  }
  ~BenchHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // Back to an empty configuration home.
  void empty() {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/kavo", ec);
  }
  template <typename Fn>
  int run(Fn fn, const std::string& input, std::string* output) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    cmd::Context ctx{in, out, err, clock_, env_};
    const int code = fn(ctx);
    if (output != nullptr) *output = out.str();
    return code;
  }

 private:
  std::string path_;
  platform::MapEnv env_;
  platform::FixedClock clock_;
};

// 10,000 finished entries of 2024, two or three tags each, in kavo's JSON.
std::string History() { return bench::JsonHistory(kEntries, true); }

int Import(cmd::Context& ctx) { return tools::runImport({}, ctx, false); }
int Export(cmd::Context& ctx) { return tools::runExport({}, ctx); }
int ListYear(cmd::Context& ctx) { return cmd::run({"list", ":year"}, ctx); }

void BM_Import10k(benchmark::State& state) {
  BenchHome home;
  const std::string history = History();
  for (auto _ : state) {
    state.PauseTiming();
    home.empty();
    state.ResumeTiming();
    std::string out;
    if (home.run(Import, history, &out) != 0) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Import10k)->Unit(benchmark::kMillisecond);

// The same file again: every start is taken, nothing is written.
void BM_ImportAllSkipped10k(benchmark::State& state) {
  BenchHome home;
  const std::string history = History();
  home.run(Import, history, nullptr);
  for (auto _ : state) {
    std::string out;
    if (home.run(Import, history, &out) != 0) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ImportAllSkipped10k)->Unit(benchmark::kMillisecond);

template <int (*Fn)(cmd::Context&)>
void BM_Over10k(benchmark::State& state) {
  BenchHome home;
  if (home.run(Import, History(), nullptr) != 0) state.SkipWithError("import failed");
  for (auto _ : state) {
    std::string out;
    if (home.run(Fn, "", &out) != 0) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK_TEMPLATE(BM_Over10k, Export)->Name("BM_Export10k")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Over10k, ListYear)->Name("BM_ListYear10k")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
