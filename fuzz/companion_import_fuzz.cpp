// Feeds arbitrary bytes to kavo-import --dry-run as each input format (the
// first byte picks it, or lets the program find it out). Every outcome is
// fine but a crash, an exception or an exit status other than 0 or 1; no
// database exists, so nothing can be written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/companion_world.h"
#include "tools/import/import_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kavo::fuzzing::CompanionWorld world;
  if (size == 0) return 0;
  static const char* const kFormats[] = {"json", "timewarrior", "watson", nullptr};
  const char* format = kFormats[data[0] % 4];
  std::vector<std::string> args{"--dry-run"};
  if (format) args.insert(args.end(), {"--format", format});
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int code =
      world.run([](const std::vector<std::string>& a,
                   kavo::cmd::Context& ctx) { return kavo::tools::runImport(a, ctx, false); },
                args, input);
  if (code == 2) std::abort();
  return 0;
}
