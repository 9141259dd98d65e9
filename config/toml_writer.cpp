/*
 * Builds the configuration text front to back in one string: the two lists, a blank line, then the
 * settings. Each text is checked for UTF-8 before it is escaped, and the first failure returns at
 * once with an empty value, so half-built text does not reach the caller.
 */
#include "config/toml_writer.h"

#include <string_view>
#include <vector>

#include "config/toml_text.h"

namespace kavo::config {
namespace {

platform::Error notUtf8(std::string_view what) {
  return platform::Error::InvalidArgument("toml: " + std::string(what) +
                                          " is not valid UTF-8 and cannot be written");
}

platform::Error writeArray(std::string& out, std::string_view key,
                           const std::vector<std::string>& items) {
  out.append(key).append(" = [");
  for (size_t i = 0; i < items.size(); ++i) {
    if (!IsValidUtf8(items[i])) {
      return notUtf8("element " + std::to_string(i) + " of " + std::string(key));
    }
    if (i) out += ", ";
    out += EscapeTomlString(items[i]);
  }
  out += "]\n";
  return platform::Error();
}

}  // namespace

platform::Result<std::string> EncodeGeneralConfig(const GeneralConfig& gc) {
  std::string out;
  // Both lists must come before the header: in TOML a key below [general] would belong to that
  // table. An Error tests true here when it holds a failure.
  if (auto err = writeArray(out, "additional_config", gc.ConfigFiles)) return {"", err};
  if (auto err = writeArray(out, "raw_files", gc.RawFiles)) return {"", err};
  out += "\n[general]\n";
  // std::map orders std::string keys by unsigned byte value.
  for (const auto& [key, value] : gc.Values) {
    if (key.empty()) {
      return platform::Fail<std::string>(platform::Error::InvalidArgument(
          "toml: Key 'general.' is not a valid table name. Key names cannot be empty."));
    }
    if (!IsValidUtf8(key)) return {"", notUtf8("a key of general")};
    if (!IsValidUtf8(value)) return {"", notUtf8("the value of general." + key)};
    out += "  ";
    // Left bare, a.b would be read as key b inside a table a.
    out += IsBareKey(key) ? key : EscapeTomlString(key);
    out += " = ";
    out += EscapeTomlString(value);
    out += '\n';
  }
  return {std::move(out), platform::Error()};
}

}  // namespace kavo::config
