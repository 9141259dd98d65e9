// Costs of the time layer: compiling the accepted formats (paid by the
// first typed time a process reads), trying them on typed text, local zone
// lookups and the timestamp text of stored entries (paid per entry).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/clock.h"
#include "platform/pattern.h"
#include "platform/timestamp.h"

using namespace kavo::platform;

static void BM_CompileAcceptedFormats(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Pattern> formats;
    formats.reserve(AcceptedFormats().size());
    for (std::string_view f : AcceptedFormats()) formats.emplace_back(f);
    benchmark::DoNotOptimize(formats.data());
  }
}
BENCHMARK(BM_CompileAcceptedFormats);

// The last accepted format reads this, so every format is tried first.
static void BM_TryAllFormats(benchmark::State& state) {
  std::vector<Pattern> formats;
  for (std::string_view f : AcceptedFormats()) formats.emplace_back(f);
  for (auto _ : state) {
    for (const Pattern& p : formats) {
      Result<ParsedTime> r = p.parse("20240305T090703");
      if (r.ok()) break;
    }
  }
}
BENCHMARK(BM_TryAllFormats);

static void BM_LocalCivil(benchmark::State& state) {
  const Time t = SystemClock().now();
  for (auto _ : state) benchmark::DoNotOptimize(t.civil());
}
BENCHMARK(BM_LocalCivil);

static void BM_FormatTimestamp(benchmark::State& state) {
  const Time t = SystemClock().now();
  for (auto _ : state) benchmark::DoNotOptimize(FormatTimestamp(t));
}
BENCHMARK(BM_FormatTimestamp);

static void BM_ParseTimestamp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseTimestamp("2024-03-05T09:07:03+01:00"));
}
BENCHMARK(BM_ParseTimestamp);

BENCHMARK_MAIN();
