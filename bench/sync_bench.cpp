// What kavo-sync costs at 10,000 entries: a sync with nothing new, and the
// first sync that sends them all, each with git's own time (the clone's
// commands and the local bare repository's) counted apart from kavo-sync's
// part (start-up, reading both files whole, the logs and the state,
// working out the sync, writing). Each run is the program's whole work,
// in-process. The homes lie on tmpfs (/dev/shm) where there is one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "bench/bench_files.h"
#include "cmd/context.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "tools/import/import_command.h"
#include "tools/sync/git.h"
#include "tools/sync/sync_command.h"

using namespace kavo;

namespace {

constexpr int kEntries = 10'000;

class SyncHome {
 public:
  SyncHome() {
    path_ = bench::MakeScratchFolder("kavo-sync");
    env_.set("HOME", path_);
    env_.set("XDG_CONFIG_HOME", path_ + "/config");
    std::filesystem::create_directories(path_ + "/config");
    clock_.set(platform::Time::FromCalendar(2024, 12, 31, 18, 0, 0, 0, platform::Zone::Local()));
  }
  ~SyncHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A new machine on a new, empty hub, holding `history`.
  bool fresh(const std::string& history) {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/config/kavo", ec);
    std::filesystem::remove_all(path_ + "/hub.git", ec);
    auto git = tools::sync::Git::Find(env_, false);
    if (!git.ok() || !git.value.runHere({"init", "-q", "--bare", path_ + "/hub.git"}).value.ok()) {
      return false;
    }
    std::string out;
    return run([&](cmd::Context& ctx) { return tools::runImport({}, ctx, false); }, history) == 0 &&
           sync({"init", path_ + "/hub.git", "--name", "bench"}, nullptr) == 0;
  }
  int sync(const std::vector<std::string>& args, std::chrono::nanoseconds* gitTime) {
    tools::sync::SyncHooks hooks;
    hooks.gitTime = gitTime;
    return run([&](cmd::Context& ctx) { return tools::sync::runSync(args, ctx, false, hooks); },
               "");
  }
  uint64_t logBytes() {
    uint64_t bytes = 0;
    for (const auto& f :
         std::filesystem::directory_iterator(path_ + "/config/kavo/sync/repo/devices")) {
      if (f.path().extension() == ".jsonl") bytes += f.file_size();
    }
    return bytes;
  }

 private:
  template <typename Fn>
  int run(Fn fn, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, clock_, env_};
    return fn(ctx);
  }
  std::string path_;
  platform::MapEnv env_;
  platform::FixedClock clock_;
};

// 10,000 finished entries of 2024, two tags each, in kavo's JSON.
std::string History() { return bench::JsonHistory(kEntries, false); }

void report(benchmark::State& state, std::chrono::nanoseconds git, std::chrono::nanoseconds total) {
  const double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = std::chrono::duration<double, std::milli>(git).count() / n;
  state.counters["own_ms"] = std::chrono::duration<double, std::milli>(total - git).count() / n;
}

void BM_SyncNothingNew10k(benchmark::State& state) {
  SyncHome home;
  if (!home.fresh(History()) || home.sync({}, nullptr) != 0) state.SkipWithError("setup failed");
  std::chrono::nanoseconds git{0}, total{0};
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (home.sync({}, &git) != 0) state.SkipWithError("sync failed");
    total += std::chrono::steady_clock::now() - began;
  }
  report(state, git, total);
}
BENCHMARK(BM_SyncNothingNew10k)->Unit(benchmark::kMillisecond);

void BM_FirstSync10k(benchmark::State& state) {
  SyncHome home;
  const std::string history = History();
  std::chrono::nanoseconds git{0}, total{0};
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!home.fresh(history)) state.SkipWithError("setup failed");
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    if (home.sync({}, &git) != 0) state.SkipWithError("sync failed");
    total += std::chrono::steady_clock::now() - began;
    bytes = home.logBytes();
  }
  report(state, git, total);
  state.counters["log_bytes_per_change"] = static_cast<double>(bytes) / kEntries;
}
BENCHMARK(BM_FirstSync10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
