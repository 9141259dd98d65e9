// Feeds arbitrary text to kavo-sync's readers of a machine's log line. No
// input may crash them; a line the full reader accepts is exactly what the
// writer makes of it, and the reader of lines checked before gives the
// same change.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/sync/change_line.h"

using namespace kavo::tools::sync;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string_view device = "0123456789abcdef0123456789abcdef";
  auto full = ParseChangeLine(line, device);
  const auto quick = ReadCheckedLine(line, device);
  (void)ParseEntryContent(line);
  if (!full.ok()) return 0;
  const Change& c = full.value;
  if (ChangeLine(c) != line) std::abort();
  if (!c.deleted && c.part() == nullptr) std::abort();
  if (quick) {
    if (quick->clock != c.clock || quick->uuid != c.uuid || quick->deleted != c.deleted ||
        quick->content != c.content || quick->startSecond != c.startSecond) {
      std::abort();
    }
  } else if (line.find('\\') == std::string_view::npos) {
    std::abort();  // only a line with an escape in it is left to the full reader
  }
  return 0;
}
