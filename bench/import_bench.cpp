// What kavo-import needs for large inputs, as whole processes: the peak
// resident memory (the child's ru_maxrss) and the time of importing
// generated files of kavo's JSON, 100,000 and 1,000,000 records, into an
// empty configuration home; of a --dry-run of them and of 10,000,000, and
// of 100,000 into a database of 1,000,000 entries; and of one record with
// 200,000 tags. Time per record that stays flat from 100,000 to 1,000,000
// shows linear time. Targets: 1,000,000 records in at most 1.5 GB, a dry
// run in at most 64 MB. KAVO_IMPORT names another kavo-import to measure
// (an earlier build, say). Files lie on tmpfs (/dev/shm) where there is
// one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_files.h"
#include "platform/time.h"
#include "platform/timestamp.h"

using namespace kavo;

namespace {

std::string importProgram() {
  const char* named = std::getenv("KAVO_IMPORT");
  if (named != nullptr && *named != '\0') return named;
  return (std::filesystem::path(KAVO_BINARY).parent_path() / "kavo-import").string();
}

class Scratch {
 public:
  Scratch() { path_ = bench::MakeScratchFolder("kavo-import-bench"); }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void emptyHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/home", ec);
    std::filesystem::create_directories(path_ + "/home", ec);
  }

 private:
  std::string path_;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// n finished entries 45 minutes apart, two tags each (about 130 bytes a
// record), written once per size.
std::string recordsFile(size_t n) {
  const std::string path = scratch().path() + "/records-" + std::to_string(n) + ".json";
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  const int64_t first = platform::Time::FromCalendar(2000, 1, 1, 8, 0).unixSeconds();
  out << "[";
  for (size_t i = 0; i < n; ++i) {
    const int64_t start = first + 2700 * static_cast<int64_t>(i);
    const auto at = [](int64_t s) {
      return platform::FormatTimestamp(platform::Time::FromUnix(s, 0, platform::Zone::UTC()));
    };
    out << (i == 0 ? "\n" : ",\n") << "{\"start\":\"" << at(start) << "\",\"end\":\""
        << at(start + 1800) << "\",\"tags\":[\"work\",\"client " << i % 97 << "\"]}";
  }
  out << "\n]\n";
  return path;
}

std::string manyTagsFile(size_t tags) {
  const std::string path = scratch().path() + "/tags-" + std::to_string(tags) + ".json";
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  out << "[{\"start\":\"2024-03-01T09:00:00Z\",\"end\":\"2024-03-01T10:00:00Z\",\"tags\":[";
  for (size_t i = 0; i < tags; ++i) out << (i ? "," : "") << "\"tag " << i << "\"";
  out << "]}]\n";
  return path;
}

struct Run {
  int code = -1;
  double seconds = 0;
  long peak_kb = 0;
};

// kavo-import as a child process with its own peak memory.
Run runImport(const std::vector<std::string>& args) {
  const std::string program = importProgram();
  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string home = "HOME=" + scratch().path() + "/home";
  std::string xdg = "XDG_CONFIG_HOME=" + scratch().path() + "/home";
  std::string tz = "TZ=UTC";
  // A large dry run's scratch file, on tmpfs too.
  std::string tmp = "TMPDIR=" + scratch().path();
  char* envp[] = {home.data(), xdg.data(), tz.data(), tmp.data(), nullptr};
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  Run r;
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_kb = usage.ru_maxrss;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return r;
}

void report(benchmark::State& state, const Run& r, size_t records) {
  if (r.code != 0) state.SkipWithError("kavo-import failed");
  state.SetIterationTime(r.seconds);
  state.counters["peak_MB"] = static_cast<double>(r.peak_kb) / 1024.0;
  state.counters["us_per_record"] = r.seconds * 1e6 / static_cast<double>(records);
}

void BM_Import(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string file = recordsFile(n);
  for (auto _ : state) {
    scratch().emptyHome();
    report(state, runImport({file}), n);
  }
}
BENCHMARK(BM_Import)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

void BM_ImportDryRun(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string file = recordsFile(n);
  for (auto _ : state) {
    // A dry run only reads: the database files must be there, empty.
    scratch().emptyHome();
    if (runImport({recordsFile(0)}).code != 0) state.SkipWithError("no database files");
    report(state, runImport({"--dry-run", file}), n);
  }
}
// Peak memory flat from 1,000,000 to 10,000,000 records shows a dry run
// bounded whatever its size (the starts alone of 10,000,000 take 80 MB).
BENCHMARK(BM_ImportDryRun)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A dry run against a database that holds `n` entries: the stored starts
// count against its bound as well.
void BM_ImportDryRunIntoStored(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string stored = recordsFile(n);
  const std::string file = recordsFile(100'000);
  for (auto _ : state) {
    scratch().emptyHome();
    if (runImport({stored}).code != 0) state.SkipWithError("no stored entries");
    report(state, runImport({"--dry-run", file}), 100'000);
  }
}
BENCHMARK(BM_ImportDryRunIntoStored)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ImportManyTags(benchmark::State& state) {
  const std::string file = manyTagsFile(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    scratch().emptyHome();
    report(state, runImport({file}), 1);
  }
}
BENCHMARK(BM_ImportManyTags)
    ->Arg(200'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
