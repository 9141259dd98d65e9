// Stores entries whose uuids and tags are arbitrary bytes (kavo stores
// them byte for byte) and renders them with every format of kavo-export
// and kavo-report, its HTML page and SVG chart included. Lines of the input are entries: the first
// field (up to a tab) the uuid, the further ones its tags.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/companion_world.h"
#include "timeentries/model.h"
#include "tools/export/export_command.h"
#include "tools/report/report_run.h"

namespace {

using kavo::timeentries::TagCollection;
using kavo::timeentries::TimeEntry;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) {
    parts.push_back(s.substr(from, at - from));
  }
  parts.push_back(s.substr(from));
  return parts;
}

int Export(const std::vector<std::string>& a, kavo::cmd::Context& ctx) {
  return kavo::tools::runExport(a, ctx);
}
int Report(const std::vector<std::string>& a, kavo::cmd::Context& ctx) {
  return kavo::tools::report::runReport(a, ctx, kavo::tools::report::Terminal{true, 40});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kavo::fuzzing::CompanionWorld world;
  if (size > 4096) return 0;
  for (const char* name : {"/kavo.db", "/kavoarch.db"}) {
    (void)kavo::platform::RemovePath(world.dir() + name);
  }
  {
    kavo::store::kv::Options fast;
    fast.no_sync = true;
    std::ostringstream sink;
    auto db = kavo::timeentries::LoadDatabase(world.dir(), "kavo.db", "kavoarch.db", sink, &fast);
    if (!db.ok()) std::abort();
    const auto first = kavo::platform::ParseTimestamp("2024-03-01T09:00:00+01:00").value;
    const std::vector<std::string> lines =
        Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    for (size_t i = 0; i < lines.size() && i < 16; i++) {
      std::vector<std::string> fields = Split(lines[i], '\t');
      const std::string uuid = fields[0];
      fields.erase(fields.begin());
      const auto start = first.add(kavo::platform::kHour * static_cast<int64_t>(5 * i));
      // Every third entry runs; every fourth finished one is archived.
      const auto end = i % 3 == 2 ? kavo::platform::Time() : start.add(kavo::platform::kHour);
      TimeEntry e(uuid, start, end, std::make_shared<TagCollection>(fields));
      if (db.value->SaveTimeEntry(e)) continue;  // a start already taken
      if (i % 4 == 3 && !e.IsRunning()) (void)db.value->ArchiveTimeEntry(e);
    }
  }
  // One rendering per input, picked by its size: each run stays quick.
  struct Run {
    bool report;
    std::vector<std::string> args;
  };
  static const std::vector<Run> kRuns = [] {
    std::vector<Run> runs;
    for (const char* format : {"json", "csv", "ical", "timewarrior"}) {
      runs.push_back({false, {"--all", "--format", format}});
    }
    for (const char* by : {"tag", "day"}) {
      for (const char* format : {"text", "csv", "json", "html", "svg"}) {
        runs.push_back({true, {"--all", "20240301-20240310", "--by", by, "--format", format}});
      }
      runs.push_back({true, {"--all", "20240301-20240310", "--by", by, "--chart"}});
    }
    runs.push_back({true,
                    {"--all", "--format", "html", "--entries", "--rate", "7.5", "--rate", "a=1",
                     "--currency", "EUR", "--bill-step", "15m", "--week-start", "monday"}});
    return runs;
  }();
  const Run& run = kRuns[size % kRuns.size()];
  world.run(run.report ? Report : Export, run.args);
  return 0;
}
