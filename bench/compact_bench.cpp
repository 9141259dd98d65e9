// What compaction gives back: a history of 10,000 finished entries of which
// all but 300 were archived one by one (each archive its own commits, as
// kavo archives), compacted with store::kv::CompactFile. Reports the file
// sizes before and after, the time compaction takes, and what `kavo status`
// (start-up with its commits, then status, in-process) costs on the file
// before compaction, after it, and on a fresh file holding the same 300
// entries. On tmpfs (/dev/shm) when there is one, with data syncs on, as
// kavo runs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "cmd/context.h"
#include "cmd/run.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/timestamp.h"
#include "store/kv/bucket.h"
#include "store/kv/compact.h"
#include "store/kv/db.h"
#include "store/kv/tx.h"

using namespace kavo;
namespace kv = store::kv;
namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 10000;
constexpr int kKept = 300;

std::string Base() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path().string();
}

// A configuration home whose kavo directory holds the database files.
class Home {
 public:
  Home() {
    std::string tmpl = Base() + "/kavo-compact-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    fs::create_directories(dir());
  }
  ~Home() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string dir() const { return path_ + "/kavo"; }
  std::string main() const { return dir() + "/kavo.db"; }
  std::string arch() const { return dir() + "/kavoarch.db"; }

 private:
  std::string path_;
};

std::string StartText(int i) {
  return platform::FormatTimestamp(platform::Time::FromUnix(1600000000 + 3600LL * i, 0));
}

// One entry as kavo lays it out, in the category bucket `b`.
kv::Error PutEntry(kv::Bucket* b, int i) {
  auto e = b->CreateBucket(StartText(i));
  if (!e.ok()) return e.err;
  (void)e.value->Put("uuid", "uuid-" + std::to_string(i));
  (void)e.value->Put("start", StartText(i));
  (void)e.value->Put(
      "end", platform::FormatTimestamp(platform::Time::FromUnix(1600000000 + 3600LL * i + 1800)));
  auto tags = e.value->CreateBucket("tags");
  if (!tags.ok()) return tags.err;
  (void)tags.value->Put("0", "project-" + std::to_string(i % 17));
  return tags.value->Put("1", "client");
}

kv::Error MakeTopBuckets(kv::DB& db, std::initializer_list<const char*> names) {
  return db.Update([&](kv::Tx& tx) -> kv::Error {
    for (const char* n : names) {
      if (auto b = tx.CreateBucketIfNotExists(n); !b.ok()) return b.err;
    }
    return kv::Error();
  });
}

// Entries first..last-1 saved one commit each into recent.
void Fill(kv::DB& main, int first, int last) {
  for (int i = first; i < last; i++) {
    (void)main.Update([&](kv::Tx& tx) { return PutEntry(tx.GetBucket("recent"), i); });
  }
}

// A Home built once by `fill`, which gets both files opened (without data
// syncs) with their top-level buckets made.
using Filler = void (*)(kv::DB& main, kv::DB& arch);
std::unique_ptr<Home> Build(Filler fill) {
  auto home = std::make_unique<Home>();
  kv::Options fast;
  fast.no_sync = true;
  auto main = kv::DB::Open(home->main(), 0600, fast);
  auto arch = kv::DB::Open(home->arch(), 0600, fast);
  (void)MakeTopBuckets(*main.value, {"settings", "current", "recent"});
  (void)MakeTopBuckets(*arch.value, {"archive"});
  fill(*main.value, *arch.value);
  return home;
}

// The history after archiving: kEntries saved, then all but the newest
// kKept moved to the archive file one by one.
const Home& Archived() {
  static std::unique_ptr<Home> home = Build([](kv::DB& main, kv::DB& arch) {
    Fill(main, 0, kEntries);
    for (int i = 0; i < kEntries - kKept; i++) {
      (void)arch.Update([&](kv::Tx& tx) { return PutEntry(tx.GetBucket("archive"), i); });
      (void)main.Update(
          [&](kv::Tx& tx) { return tx.GetBucket("recent")->DeleteBucket(StartText(i)); });
    }
  });
  return *home;
}

// The kept entries alone, saved into new files.
const Home& Fresh() {
  static std::unique_ptr<Home> home =
      Build([](kv::DB& main, kv::DB&) { Fill(main, kEntries - kKept, kEntries); });
  return *home;
}

void CopyFiles(const Home& from, const Home& to) {
  fs::copy_file(from.main(), to.main(), fs::copy_options::overwrite_existing);
  fs::copy_file(from.arch(), to.arch(), fs::copy_options::overwrite_existing);
}

double Size(const std::string& path) {
  std::error_code ec;
  return static_cast<double>(fs::file_size(path, ec));
}

void BM_CompactAfterArchiving(benchmark::State& state) {
  const Home& archived = Archived();
  Home work;
  double before = Size(archived.main()), after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CopyFiles(archived, work);
    state.ResumeTiming();
    kv::CompactOptions options;
    options.keep_backup = false;
    auto done = kv::CompactFile(work.main(), options);
    if (!done.ok()) state.SkipWithError(done.err.message().c_str());
    after = static_cast<double>(done.value.new_size);
  }
  state.counters["main_before_bytes"] = before;
  state.counters["main_after_bytes"] = after;
  state.counters["fresh_main_bytes"] = Size(Fresh().main());
}
BENCHMARK(BM_CompactAfterArchiving)->Unit(benchmark::kMillisecond)->Iterations(3);

// kavo status in-process: start-up (its commits included) and the status
// handler, on a copy of `files`, compacted first when `compact`.
void Status(benchmark::State& state, const Home& files, bool compact) {
  Home work;
  CopyFiles(files, work);
  if (compact) {
    kv::CompactOptions options;
    options.keep_backup = false;
    if (auto done = kv::CompactFile(work.main(), options); !done.ok()) {
      state.SkipWithError(done.err.message().c_str());
      return;
    }
  }
  platform::SystemClock clock;
  platform::MapEnv env({{"XDG_CONFIG_HOME", work.path()}, {"HOME", work.path()}});
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    cmd::Context ctx{in, out, err, clock, env};
    if (cmd::run({"status"}, ctx) != 0) state.SkipWithError(out.str().c_str());
  }
  state.counters["main_bytes"] = Size(work.main());
}

void BM_StatusBeforeCompaction(benchmark::State& state) { Status(state, Archived(), false); }
void BM_StatusAfterCompaction(benchmark::State& state) { Status(state, Archived(), true); }
void BM_StatusOnAFreshFile(benchmark::State& state) { Status(state, Fresh(), false); }
BENCHMARK(BM_StatusBeforeCompaction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusAfterCompaction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusOnAFreshFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
