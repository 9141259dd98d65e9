// Feeds arbitrary bytes to the TOML reader. Beyond never crashing, it
// checks the writer's promise: whatever configuration the reader fills, the
// writer's text reads back to the same configuration.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config_file.h"
#include "config/toml_decoder.h"
#include "config/toml_reader.h"
#include "config/toml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kavo::config::ParseToml(text);

  kavo::config::GeneralConfig gc;
  if (kavo::config::DecodeGeneralConfig(text, gc)) return 0;
  auto encoded = kavo::config::EncodeGeneralConfig(gc);
  if (encoded.err) return 0;  // an empty key: refused, nothing written
  kavo::config::GeneralConfig back;
  if (kavo::config::DecodeGeneralConfig(encoded.value, back)) std::abort();
  if (back.ConfigFiles != gc.ConfigFiles || back.RawFiles != gc.RawFiles ||
      back.Values != gc.Values) {
    std::abort();
  }
  return 0;
}
