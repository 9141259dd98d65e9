/*
 * Decodes TOML text into a GeneralConfig in two stages: the whole text is parsed into a tree
 * first, then the top-level entries are walked once and each is routed by its key to a list or to
 * the settings map. Types are checked during that walk, so a wrong type found late leaves the
 * earlier entries applied.
 */
#include "config/toml_decoder.h"

#include <string>
#include <vector>

#include "config/toml_reader.h"
#include "config/toml_value.h"

namespace kavo::config {
namespace {

enum class Field { None, ConfigFiles, RawFiles, Values };

struct FieldKey {
  const char* key;
  Field field;
};
constexpr FieldKey kFields[] = {
    {"additional_config", Field::ConfigFiles},
    {"raw_files", Field::RawFiles},
    {"general", Field::Values},
};

// Folds only A to Z, whatever the locale; the size test keeps b[i] in range.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The exact pass covers the whole table before letter case is dropped, so a differently cased
// entry cannot win over an exact one. RAW_FILES finds nothing in the first loop and gives RawFiles
// in the second.
Field matchField(std::string_view key) {
  for (const auto& f : kFields) {
    if (key == f.key) return f.field;
  }
  for (const auto& f : kFields) {
    if (equalsIgnoringCase(key, f.key)) return f.field;
  }
  return Field::None;
}

std::string describe(const TomlValue& v) {
  if (v.isTableArray()) return "array of tables";
  return TomlTypeName(v.type());
}

platform::Error wrongType(const std::string& key, const TomlValue& found, const char* expected) {
  return platform::Error::InvalidArgument("toml: cannot decode the TOML " + describe(found) +
                                          " of key '" + key + "' into " + expected);
}

platform::Error decodeList(const std::string& key, const TomlValue& v,
                           std::vector<std::string>& out) {
  // An array of tables also has type Array; without the second test, [[raw_files]] would be
  // reported as a table at raw_files[0].
  if (v.type() != TomlType::Array || v.isTableArray()) {
    return wrongType(key, v, "a list of strings");
  }
  // Elements gather here first, so for ["a", 2] the error names index 1 and out still holds its
  // old list.
  std::vector<std::string> items;
  for (size_t i = 0; i < v.asArray().size(); ++i) {
    const TomlValue& e = v.asArray()[i];
    if (e.type() != TomlType::String) {
      return wrongType(key + "[" + std::to_string(i) + "]", e, "a string");
    }
    items.push_back(e.asString());
  }
  out = std::move(items);
  return platform::Error();
}

}  // namespace

platform::Error DecodeGeneralConfig(std::string_view text, GeneralConfig& gc) {
  auto doc = ParseToml(text);
  if (doc.err) return doc.err;
  for (const TomlTableEntry& entry : doc.value.entries()) {
    switch (matchField(entry.key)) {
      case Field::None:
        break;
      case Field::ConfigFiles:
        if (auto err = decodeList(entry.key, entry.value, gc.ConfigFiles)) return err;
        break;
      case Field::RawFiles:
        if (auto err = decodeList(entry.key, entry.value, gc.RawFiles)) return err;
        break;
      case Field::Values:
        if (entry.value.type() != TomlType::Table) break;  // not a table: ignored
        // Unlike the lists, settings go straight into the map, so those before a wrongly typed one
        // stay.
        for (const TomlTableEntry& setting : entry.value.asTable().entries()) {
          if (setting.value.type() != TomlType::String) {
            return wrongType(entry.key + "." + setting.key, setting.value, "a string");
          }
          gc.Values[setting.key] = setting.value.asString();
        }
        break;
    }
  }
  return platform::Error();
}

}  // namespace kavo::config
