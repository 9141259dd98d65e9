// The key/value store on a file shaped like kavo's main database: bucket
// "recent" holding 10,000 entry buckets named by their start timestamp,
// each with uuid, start, end and a "tags" bucket of "0" and "1". Every
// operation opens and closes the file, as each kavo call does. Reads,
// writes and syncs per operation are counted through the File seam.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/file.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/tx.h"

namespace {

using kavo::platform::Error;
using kavo::platform::File;
using kavo::platform::FileSystem;
using kavo::platform::Result;
using kavo::store::kv::DB;
using kavo::store::kv::Options;
using kavo::store::kv::Tx;

constexpr int kEntries = 10000;

struct Counts {
  uint64_t reads = 0, writes = 0, syncs = 0, full_syncs = 0;
};

// Wraps one open file and forwards its calls, adding one to a counter for reads, writes and both
// kinds of sync. The tallies sit outside the file, so they survive the close that ends each
// operation.
class CountingFile final : public File {
 public:
  CountingFile(std::unique_ptr<File> base, Counts* c) : base_(std::move(base)), c_(c) {}
  Result<size_t> ReadAt(uint64_t o, std::span<char> b) override {
    // Counted before the call is forwarded, so a failed read counts too, and a read of any size
    // counts once.
    c_->reads++;
    return base_->ReadAt(o, b);
  }
  Error WriteAt(uint64_t o, std::string_view d) override {
    c_->writes++;
    return base_->WriteAt(o, d);
  }
  Error Sync() override {
    c_->syncs++;
    return base_->Sync();
  }
  Error FullSync() override {
    c_->full_syncs++;
    return base_->FullSync();
  }
  Error Truncate(uint64_t n) override { return base_->Truncate(n); }
  Result<uint64_t> Size() override { return base_->Size(); }
  Result<kavo::platform::FileIdentity> Identity() override { return base_->Identity(); }
  Result<bool> TryLock(bool e) override { return base_->TryLock(e); }
  Error Unlock() override { return base_->Unlock(); }
  Error Close() override { return base_->Close(); }

 private:
  std::unique_ptr<File> base_;
  // Borrowed: the CountingFs that holds the counts must outlive each file it opened.
  Counts* c_;
};

class CountingFs final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) override {
    auto f = kavo::platform::PosixFileSystem()->Open(path, mode);
    if (!f.ok()) return f;
    return Result<std::unique_ptr<File>>{
        std::make_unique<CountingFile>(std::move(f.value), &counts), {}};
  }
  size_t PageSize() const override { return kavo::platform::PosixFileSystem()->PageSize(); }
  // Sums over every file opened through this object, so each benchmark makes its own CountingFs to
  // start at zero.
  Counts counts;
};

std::string Stamp(int i) {
  // Distinct, ascending start times one hour and a few seconds apart.
  int day = i / 24, hour = i % 24;
  char buf[40];
  // Months have 28 days here, so each date exists, and a year has 12 * 28 = 336 days. For i =
  // 7919, day is 329 and hour 23, which gives 2020-12-22T23:59:03+01:00. The hour moves on with
  // each i, so the texts sort in the order of i.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:03+01:00", 2020 + day / 336,
                1 + day / 28 % 12, 1 + day % 28, hour, i % 60);
  return buf;
}

// Ends the process on the first error, as timings after one would mean nothing. std::exit still
// destroys static objects, so a finished BenchDir removes its directory.
void Check(const Error& err, const char* what) {
  if (!err.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
    std::exit(1);
  }
}

// A fresh temporary directory, removed at exit.
struct BenchDir {
  BenchDir() {
    path = (std::filesystem::temp_directory_path() / "kavo-bench-XXXXXX").string();
    if (!::mkdtemp(path.data())) std::exit(1);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Builds the file once per process.
const std::string& BenchFile() {
  // Declared before path, as the initializer of path writes into this directory.
  static BenchDir dir;
  static const std::string path = [] {
    std::string p = dir.path + "/kavo.db";
    // Opened with default options, not through a CountingFs, which keeps the cost of filling out
    // of the counters.
    auto db = DB::Open(p, 0600);
    Check(db.err, "open");
    // Ten transactions of 1,000 entries each. The inner loop runs a full batch, so kEntries must
    // stay a multiple of 1000.
    for (int batch = 0; batch < kEntries; batch += 1000) {
      Check(db.value->Update([batch](Tx& tx) {
        auto recent = tx.CreateBucketIfNotExists("recent");
        if (!recent.ok()) return recent.err;
        for (int i = batch; i < batch + 1000; i++) {
          auto e = recent.value->CreateBucket(Stamp(i));
          if (!e.ok()) return e.err;
          char uuid[40];
          std::snprintf(uuid, sizeof uuid, "0b6d0ff4-6f2e-4b61-9e4a-%012d", i);
          if (Error err = e.value->Put("uuid", uuid); !err.ok()) return err;
          if (Error err = e.value->Put("start", Stamp(i)); !err.ok()) return err;
          if (Error err = e.value->Put("end", Stamp(i + 1)); !err.ok()) return err;
          auto tags = e.value->CreateBucket("tags");
          if (!tags.ok()) return tags.err;
          if (Error err = tags.value->Put("0", "work"); !err.ok()) return err;
          if (Error err = tags.value->Put("1", "kavo"); !err.ok()) return err;
        }
        return Error();
      }),
            "fill");
    }
    Check(db.value->Close(), "close");
    return p;
  }();
  return path;
}

void Report(benchmark::State& state, const Counts& c) {
  auto per_op = [&](uint64_t n) {
    // kAvgIterations divides the total by the iterations of the run, so the counts must come from
    // that run alone.
    return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
  };
  state.counters["reads"] = per_op(c.reads);
  state.counters["writes"] = per_op(c.writes);
  state.counters["syncs"] = per_op(c.syncs);
  state.counters["fullsyncs"] = per_op(c.full_syncs);
  state.counters["file_KiB"] =
      static_cast<double>(std::filesystem::file_size(BenchFile())) / 1024.0;
}

void BM_OpenLookupClose(benchmark::State& state) {
  CountingFs fs;
  Options o;
  o.fs = &fs;
  // Fetched before the loop, so that filling the file on the first call is not timed.
  const std::string& path = BenchFile();
  int i = 0;
  for (auto _ : state) {
    auto db = DB::Open(path, 0600, o);
    Check(db.err, "open");
    Check(db.value->View([&](Tx& tx) {
      // 7919 shares no factor with 10,000, so the first 10,000 iterations reach each entry once in
      // a scattered order: 0, 7919, 5838, 3757 and so on.
      auto* entry = tx.GetBucket("recent")->GetBucket(Stamp(i * 7919 % kEntries));
      if (!entry || !entry->Get("uuid")) return Error("entry missing");
      return Error();
    }),
          "lookup");
    Check(db.value->Close(), "close");
    i++;
  }
  Report(state, fs.counts);
}
BENCHMARK(BM_OpenLookupClose);

void BM_OpenPutCommitClose(benchmark::State& state) {
  CountingFs fs;
  Options o;
  o.fs = &fs;
  const std::string& path = BenchFile();
  int i = 0;
  for (auto _ : state) {
    auto db = DB::Open(path, 0600, o);
    Check(db.err, "open");
    Check(db.value->Update([&](Tx& tx) {
      auto* entry = tx.GetBucket("recent")->GetBucket(Stamp(i * 7919 % kEntries));
      if (!entry) return Error("entry missing");
      // The new end has the same 25 characters as the old one, so the entry keeps its size. The
      // names under "recent" stay as they were, which the count in BM_OpenVisitAllNamesClose
      // relies on.
      return entry->Put("end", Stamp(i));
    }),
          "put");
    Check(db.value->Close(), "close");
    i++;
  }
  Report(state, fs.counts);
}
BENCHMARK(BM_OpenPutCommitClose);

void BM_OpenVisitAllNamesClose(benchmark::State& state) {
  CountingFs fs;
  Options o;
  o.fs = &fs;
  const std::string& path = BenchFile();
  for (auto _ : state) {
    auto db = DB::Open(path, 0600, o);
    Check(db.err, "open");
    size_t names = 0;
    Check(db.value->View([&](Tx& tx) {
      return tx.GetBucket("recent")->ForEach(
          [&](std::string_view, std::optional<std::string_view> v) {
            // A nested bucket comes without a value, so this counts entry buckets and would pass
            // over plain keys.
            if (!v) names++;
            return Error();
          });
    }),
          "visit");
    // An incomplete walk stops the run instead of being reported as a fast one.
    if (names != kEntries) Check(Error("wrong count"), "visit");
    Check(db.value->Close(), "close");
  }
  Report(state, fs.counts);
}
BENCHMARK(BM_OpenVisitAllNamesClose);

}  // namespace

BENCHMARK_MAIN();
