// Opens arbitrary bytes as both database files and runs every reader of
// the companions over them: kavo-check's report and salvage, kavo-export
// and kavo-report. Damage must be reported (exit 1 or 2), never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/companion_world.h"
#include "platform/file_replace.h"
#include "tools/check/check_command.h"
#include "tools/export/export_command.h"
#include "tools/report/report_run.h"

namespace {

int Check(const std::vector<std::string>& a, kavo::cmd::Context& ctx) {
  return kavo::tools::check::runCheck(a, ctx);
}
int Export(const std::vector<std::string>& a, kavo::cmd::Context& ctx) {
  return kavo::tools::runExport(a, ctx);
}
int Report(const std::vector<std::string>& a, kavo::cmd::Context& ctx) {
  return kavo::tools::report::runReport(a, ctx, kavo::tools::report::Terminal{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kavo::fuzzing::CompanionWorld world;
  // Within a 1 KiB-page file's reach; larger inputs add nothing new.
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto* fs = kavo::platform::PosixFileSystem();
  for (const char* name : {"/kavo.db", "/kavoarch.db"}) {
    if (kavo::platform::ReplaceFile(*fs, world.dir() + name, bytes, 0600)) std::abort();
  }
  world.run(Check, {});
  world.run(Check, {"--json"});
  world.run(Check, {"--salvage", "-"});
  world.run(Export, {"--all"});
  world.run(Report, {"--all", "--by", "day"});
  return 0;
}
