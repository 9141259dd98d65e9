// What reading a long history costs. Histories of 1,000, 10,000 and
// 100,000 finished entries (one to three tags each, one every four hours up
// to now) are written straight through the store, laid out as kavo lays
// them out, on tmpfs when there is one. For each size:
//   BM_LoadNoArchive   LoadTimeEntryCollection(TypeNoArchive) in a fresh
//                      KavoDB: time, us per entry, page reads, heap
//                      allocations and heap bytes (peak and kept) per entry;
//   BM_SelectToday     SelectTimeEntries(TypeNoArchive) of what runs or
//                      ended in the last day, as `kavo list` selects:
//                      time, us per entry, heap allocations per entry;
//   BM_Process         one whole `kavo list :day`, `list :week`,
//                      `list :year`, `list` and `tags` process: wall time
//                      and peak RSS;
//   BM_Timew           Timewarrior's `timew summary :day` and `:week` on
//                      the same history in its own data files, the peer the
//                      period listings are measured against (skipped when
//                      timew is not installed);
//   BM_Status          `kavo status` on a new file and on one with 10,000
//                      free pages;
//   BM_AtFloor         `kavo list` and `kavo tags` at 10,000 and 100,000
//                      entries written and read in UTC and in
//                      Europe/Berlin, each run beside page_floor (map and
//                      populate) on the same file: medians, and kavo's
//                      median over the cheaper floor's (x_floor);
//   BM_Status_Archived `kavo status` of a user who archived 100,000
//                      entries (102,020 page-sized values freed in the main
//                      file, 103,198 free pages with their tree's), before
//                      and after kavo-check --compact.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/pattern.h"
#include "platform/time.h"
#include "platform/timestamp.h"
#include "store/kv/bucket.h"
#include "store/kv/compact.h"
#include "store/kv/db.h"
#include "store/kv/tx.h"
#include "store/testing/counting_file_system.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"

// Heap use of this process, counted at operator new and delete.
namespace {
std::atomic<uint64_t> g_allocs{0};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  const int64_t live =
      g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

using namespace kavo;
using platform::Error;
using timeentries::KavoDB;

namespace {

constexpr int64_t kSpacing = 4 * 3600;  // one entry every four hours
constexpr int kFreePages = 10000;
// Page-sized values freed in the main file, as archiving 100,000 entries
// frees their pages there.
constexpr int kArchivedFreePages = 102020;

// The zones the floor benchmarks write and read their histories in.
const char* const kZones[] = {"UTC", "Europe/Berlin"};

// Makes tz the local zone while it lives (none: leaves it as it is).
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    if (tz == nullptr) return;
    const char* was = getenv("TZ");
    had_ = was != nullptr;
    if (had_) was_ = was;
    setenv("TZ", tz, 1);
    tzset();
    set_ = true;
  }
  ~ZoneScope() {
    if (!set_) return;
    if (had_) {
      setenv("TZ", was_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool set_ = false, had_ = false;
  std::string was_;
};

void Check(const Error& err, const char* what) {
  if (!err.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
    std::exit(1);
  }
}

// A fresh directory on tmpfs when there is one, removed at exit. With
// KAVO_BENCH_KEEP set to a directory, it is made there and kept, so that
// the same files can be timed with other tools afterwards.
class BenchDir {
 public:
  BenchDir() {
    std::error_code ec;
    const char* keep = getenv("KAVO_BENCH_KEEP");
    std::filesystem::path base = keep ? keep : "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "kavo-history-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::exit(1);
    path_ = tmpl;
    keep_ = keep != nullptr;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(path_, ec);
  }
  // The configuration home; kavo keeps its files in kavo/ under it, and
  // Timewarrior in timew/.
  const std::string& home() const { return path_; }
  std::string dbDir() const { return path_ + "/kavo"; }
  std::string timewDir() const { return path_ + "/timew"; }

 private:
  std::string path_;
  bool keep_ = false;
};

std::string Uuid(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-6f2e-4b61-9e4a-%012d",
                static_cast<unsigned>(i * 2654435761u), i);
  return buf;
}

// The tags of the i-th entry of a history.
std::vector<std::string> HistoryTags(int i) {
  std::vector<std::string> list{"project-" + std::to_string(i % 17)};
  if (i % 3 >= 1) list.push_back("client-" + std::to_string(i % 5));
  if (i % 3 == 2) list.push_back("billable");
  return list;
}

// The same history as Timewarrior keeps it in `dir` (its TIMEWARRIORDB):
// one data file per month of UTC starts, intervals in order, times in UTC.
void WriteTimewHistory(const std::string& dir, int entries, int64_t newest) {
  std::filesystem::create_directories(dir + "/data");
  std::FILE* cfg = std::fopen((dir + "/timewarrior.cfg").c_str(), "w");
  if (cfg == nullptr) std::exit(1);
  std::fclose(cfg);
  std::string month, text;
  auto flush = [&] {
    if (month.empty()) return;
    std::FILE* f = std::fopen((dir + "/data/" + month + ".data").c_str(), "w");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::exit(1);
    std::fclose(f);
    text.clear();
  };
  for (int i = 0; i < entries; ++i) {
    const platform::Time start = platform::Time::FromUnix(newest - kSpacing * (entries - 1 - i));
    const std::string m = platform::FormatTime(start, "YYYY-MM");
    if (m != month) {
      flush();
      month = m;
    }
    text += "inc " + platform::FormatTime(start, "YYYYMMDDThhmmss") + "Z - " +
            platform::FormatTime(start.add(platform::kHour), "YYYYMMDDThhmmss") + "Z #";
    for (const std::string& tag : HistoryTags(i)) text += " " + tag;
    text += "\n";
  }
  flush();
}

// Writes `entries` finished entries into "recent" of the main file, the
// newest ending an hour ago, in batches of one transaction each, and the
// same entries for Timewarrior into `timewDir` when it is given.
void WriteHistory(const std::string& dir, int entries, int freePages,
                  const std::string& timewDir = "") {
  std::filesystem::create_directories(dir);
  store::kv::Options fast;
  fast.no_sync = true;
  auto db = store::kv::DB::Open(dir + "/kavo.db", 0600, fast);
  Check(db.err, "open");
  const int64_t newest = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() -
                         2 * 3600;
  Check(db.value->Update([](store::kv::Tx& tx) {
    for (const char* b : {"settings", "current", "recent"}) {
      auto made = tx.CreateBucketIfNotExists(b);
      if (!made.ok()) return made.err;
    }
    return Error();
  }),
        "buckets");
  for (int batch = 0; batch < entries; batch += 5000) {
    Check(db.value->Update([&](store::kv::Tx& tx) {
      store::kv::Bucket* recent = tx.GetBucket("recent");
      for (int i = batch; i < std::min(entries, batch + 5000); ++i) {
        const platform::Time start =
            platform::Time::FromUnix(newest - kSpacing * (entries - 1 - i)).local();
        const platform::Time end = start.add(platform::kHour);
        const std::string name = platform::FormatTimestamp(start);
        auto e = recent->CreateBucket(name);
        if (!e.ok()) return e.err;
        if (Error err = e.value->Put(timeentries::kUUIDKey, Uuid(i))) return err;
        if (Error err = e.value->Put(timeentries::kStartKey, name)) return err;
        if (Error err = e.value->Put(timeentries::kEndKey, platform::FormatTimestamp(end)))
          return err;
        auto tags = e.value->CreateBucket(timeentries::kTagsBucket);
        if (!tags.ok()) return tags.err;
        const std::vector<std::string> list = HistoryTags(i);
        for (size_t t = 0; t < list.size(); ++t) {
          if (Error err = tags.value->Put(std::to_string(t), list[t])) return err;
        }
      }
      return Error();
    }),
          "fill");
  }
  if (freePages > 0) {
    // One page-sized value per page, then the bucket deleted: the pages it
    // held are free from then on, as after archiving a long history.
    Check(db.value->Update([freePages](store::kv::Tx& tx) {
      auto scratch = tx.CreateBucket("scratch");
      if (!scratch.ok()) return scratch.err;
      const std::string value(3000, 'x');
      for (int i = 0; i < freePages; ++i) {
        if (Error err = scratch.value->Put(std::to_string(1000000 + i), value)) return err;
      }
      return Error();
    }),
          "scratch");
    Check(db.value->Update([](store::kv::Tx& tx) { return tx.DeleteBucket("scratch"); }), "free");
  }
  Check(db.value->Close(), "close");
  if (!timewDir.empty()) WriteTimewHistory(timewDir, entries, newest);
}

// One directory per history and zone (none: the bench's own), written
// once for the whole run; entries are stored as kavo stores them in that
// zone.
const BenchDir& History(int entries, const char* tz = nullptr) {
  static std::map<std::pair<int, std::string>, std::unique_ptr<BenchDir>> dirs;
  auto& dir = dirs[{entries, tz ? tz : ""}];
  if (!dir) {
    ZoneScope zone(tz);
    dir = std::make_unique<BenchDir>();
    if (entries > 0) WriteHistory(dir->dbDir(), entries, 0, tz ? "" : dir->timewDir());
  }
  return *dir;
}

const BenchDir& FreePagesFile() {
  static BenchDir dir;
  static bool written = false;
  if (!written) {
    WriteHistory(dir.dbDir(), 0, kFreePages);
    written = true;
  }
  return dir;
}

// A user who archived 100,000 entries: their pages free in the main file;
// compacted with kavo-check --compact's own copy when `compacted`.
const BenchDir& ArchivedUser(bool compacted) {
  static std::unique_ptr<BenchDir> dirs[2];
  auto& dir = dirs[compacted];
  if (!dir) {
    dir = std::make_unique<BenchDir>();
    WriteHistory(dir->dbDir(), 0, kArchivedFreePages);
    if (compacted) {
      store::kv::CompactOptions o;
      o.keep_backup = false;
      Check(store::kv::CompactFile(dir->dbDir() + "/kavo.db", o).err, "compact");
    }
  }
  return *dir;
}

std::unique_ptr<KavoDB> Open(const std::string& dir, const store::kv::Options* options) {
  std::ostringstream sink;
  auto loaded = timeentries::LoadDatabase(dir, "kavo.db", "kavoarch.db", sink, options);
  Check(loaded.err, "LoadDatabase");
  return std::move(loaded.value);
}

void BM_LoadNoArchive(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string dir = History(entries).dbDir();
  store::testing::CountingFileSystem fs;
  store::kv::Options options;
  options.fs = &fs;
  uint64_t reads = 0, allocs = 0;
  int64_t peak = 0, kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto kdb = Open(dir, &options);
    fs.reset();
    const uint64_t allocs0 = g_allocs.load();
    const int64_t live0 = g_live.load();
    g_peak.store(live0);
    state.ResumeTiming();
    const int loaded = kdb->LoadTimeEntryCollection(timeentries::TypeNoArchive).Length();
    state.PauseTiming();
    if (loaded != entries) state.SkipWithError("entries missing");
    reads += fs.counts().reads;
    allocs += g_allocs.load() - allocs0;
    peak = std::max(peak, g_peak.load() - live0);
    kept = g_live.load() - live0;
    kdb.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(entries);
  const double iters = static_cast<double>(state.iterations());
  // Inverted rate: seconds per (n / 1e6) entries, that is us per entry.
  state.counters["us_per_entry"] = benchmark::Counter(
      n / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reads_per_entry"] = static_cast<double>(reads) / iters / n;
  state.counters["allocs_per_entry"] = static_cast<double>(allocs) / iters / n;
  state.counters["peak_B_per_entry"] = static_cast<double>(peak) / n;
  state.counters["kept_B_per_entry"] = static_cast<double>(kept) / n;
}
BENCHMARK(BM_LoadNoArchive)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// SelectTimeEntries(TypeNoArchive) keeping what ended in the last day or
// runs, as the default listing does, in a fresh KavoDB: time, us per
// entry, heap allocations per entry and the entries kept.
void BM_SelectToday(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string dir = History(entries).dbDir();
  const platform::Time dayAgo =
      platform::Time::FromUnix(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() -
                               86400);
  uint64_t allocs = 0;
  int kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto kdb = Open(dir, nullptr);
    const uint64_t allocs0 = g_allocs.load();
    state.ResumeTiming();
    kept = kdb->SelectTimeEntries(timeentries::TypeNoArchive, std::nullopt,
                                  [&](const timeentries::EntryView& e) {
                                    return e.IsRunning() || e.GetEnd().after(dayAgo);
                                  })
               .Length();
    state.PauseTiming();
    allocs += g_allocs.load() - allocs0;
    kdb.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(entries);
  state.counters["us_per_entry"] = benchmark::Counter(
      n / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_entry"] =
      static_cast<double>(allocs) / static_cast<double>(state.iterations()) / n;
  state.counters["kept"] = kept;
}
BENCHMARK(BM_SelectToday)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One process of kavo (or of Timewarrior) with the configuration home
// `home`: wall seconds and peak RSS in KiB.
struct Run {
  double seconds = 0;
  long maxrss_kib = 0;
  int status = -1;
};

Run SpawnProgram(const std::vector<std::string>& strings) {
  // strings: the configuration home, the zone ("" for the bench's own),
  // the program, then the arguments.
  std::vector<std::string> argv_s(strings.begin() + 2, strings.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string xdg = "XDG_CONFIG_HOME=" + strings[0];
  std::string homeVar = "HOME=" + strings[0];
  std::string timew = "TIMEWARRIORDB=" + strings[0] + "/timew";
  std::string tz = "TZ=" + (!strings[1].empty() ? strings[1]
                            : getenv("TZ")      ? std::string(getenv("TZ"))
                                                : std::string(":/etc/localtime"));
  std::vector<char*> envp{xdg.data(), homeVar.data(), timew.data(), tz.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    struct rusage ru {};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.maxrss_kib = ru.ru_maxrss;
    run.status = status;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

bool ReadAll(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}
bool WriteAll(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// kavo is started by a launcher process forked before the benchmarks
// grow this one: a process's peak RSS includes that of the process it was
// spawned from, and the launcher stays small.
class Launcher {
 public:
  static void Start() {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
      close(down[1]);
      close(up[0]);
      Serve(down[0], up[1]);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }

  static Run Launch(const std::vector<std::string>& strings) {
    const uint32_t count = static_cast<uint32_t>(strings.size());
    WriteAll(to_, &count, sizeof count);
    for (const std::string& s : strings) {
      const uint32_t n = static_cast<uint32_t>(s.size());
      WriteAll(to_, &n, sizeof n);
      WriteAll(to_, s.data(), n);
    }
    Run run;
    if (!ReadAll(from_, &run, sizeof run)) run.status = -1;
    return run;
  }

 private:
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t count = 0;
      if (!ReadAll(in, &count, sizeof count)) return;
      std::vector<std::string> strings(count);
      for (std::string& s : strings) {
        uint32_t n = 0;
        if (!ReadAll(in, &n, sizeof n)) return;
        s.resize(n);
        if (!ReadAll(in, s.data(), n)) return;
      }
      const Run run = SpawnProgram(strings);
      if (!WriteAll(out, &run, sizeof run)) return;
    }
  }
  static inline int to_ = -1;
  static inline int from_ = -1;
};

// `args`: the program, then its arguments; tz: the zone it runs in (none:
// the bench's).
Run RunProgram(const std::string& home, const std::vector<std::string>& args,
               const char* tz = nullptr) {
  std::vector<std::string> strings{home, tz ? tz : ""};
  strings.insert(strings.end(), args.begin(), args.end());
  return Launcher::Launch(strings);
}

// The path of timew on PATH, or "" when there is none.
std::string TimewBinary() {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/timew";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

void ProgramBench(benchmark::State& state, const std::string& home,
                  const std::vector<std::string>& args) {
  // The first run writes kavo's configuration, or Timewarrior's tags.
  if (RunProgram(home, args).status != 0) {
    state.SkipWithError("the program failed");
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    Run r = RunProgram(home, args);
    if (r.status != 0) state.SkipWithError("the program failed");
    state.SetIterationTime(r.seconds);
    rss = std::max(rss, r.maxrss_kib);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(rss) / 1024.0;
}

void ProcessBench(benchmark::State& state, const std::string& home,
                  const std::vector<std::string>& args) {
  std::vector<std::string> program{KAVO_BINARY};
  program.insert(program.end(), args.begin(), args.end());
  ProgramBench(state, home, program);
}

void BM_Process(benchmark::State& state, std::vector<std::string> args) {
  ProcessBench(state, History(static_cast<int>(state.range(0))).home(), args);
}
BENCHMARK_CAPTURE(BM_Process, list_day, std::vector<std::string>{"list", ":day"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, list_week, std::vector<std::string>{"list", ":week"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, list_year, std::vector<std::string>{"list", ":year"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, list, std::vector<std::string>{"list"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Process, tags, std::vector<std::string>{"tags"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Timew(benchmark::State& state, std::string period) {
  static const std::string timew = TimewBinary();
  if (timew.empty()) {
    state.SkipWithError("timew not installed");
    return;
  }
  ProgramBench(state, History(static_cast<int>(state.range(0))).home(), {timew, "summary", period});
}
BENCHMARK_CAPTURE(BM_Timew, summary_day, std::string(":day"))
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Timew, summary_week, std::string(":week"))
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Status_NewFile(benchmark::State& state) {
  ProcessBench(state, History(0).home(), {"status"});
}
BENCHMARK(BM_Status_NewFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Status_10000FreePages(benchmark::State& state) {
  ProcessBench(state, FreePagesFile().home(), {"status"});
}
BENCHMARK(BM_Status_10000FreePages)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Status_Archived(benchmark::State& state) {
  ProcessBench(state, ArchivedUser(state.range(0) != 0).home(), {"status"});
  state.SetLabel(state.range(0) ? "after compaction" : "before compaction");
}
BENCHMARK(BM_Status_Archived)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// kavo `args` on the history of range(0) entries in zone range(1), each
// run beside both page_floor modes on its main file, in turn, so that a
// change of load on the machine meets all three alike.
void BM_AtFloor(benchmark::State& state, std::vector<std::string> args) {
  const char* tz = kZones[state.range(1)];
  const BenchDir& history = History(static_cast<int>(state.range(0)), tz);
  const std::string file = history.dbDir() + "/kavo.db";
  std::vector<std::string> kavo{KAVO_BINARY};
  kavo.insert(kavo.end(), args.begin(), args.end());
  if (RunProgram(history.home(), kavo, tz).status != 0) {
    state.SkipWithError("kavo failed");
    return;
  }
  std::vector<double> own, map, populate;
  long rss = 0;
  for (auto _ : state) {
    const Run m = RunProgram(history.home(), {PAGE_FLOOR_BINARY, "map", file}, tz);
    const Run p = RunProgram(history.home(), {PAGE_FLOOR_BINARY, "populate", file}, tz);
    const Run k = RunProgram(history.home(), kavo, tz);
    if (m.status != 0 || p.status != 0 || k.status != 0) state.SkipWithError("a program failed");
    state.SetIterationTime(k.seconds);
    own.push_back(k.seconds * 1e3);
    map.push_back(m.seconds * 1e3);
    populate.push_back(p.seconds * 1e3);
    rss = std::max(rss, k.maxrss_kib);
  }
  const double floor = std::min(Median(map), Median(populate));
  state.counters["kavo_ms"] = Median(own);
  state.counters["map_ms"] = Median(map);
  state.counters["populate_ms"] = Median(populate);
  state.counters["x_floor"] = floor > 0 ? Median(own) / floor : 0;
  state.counters["peak_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  state.SetLabel(tz);
}
BENCHMARK_CAPTURE(BM_AtFloor, list, std::vector<std::string>{"list"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AtFloor, tags, std::vector<std::string>{"tags"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Launcher::Start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
