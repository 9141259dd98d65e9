#include "config/config_file.h"

#include <string_view>
#include <utility>

#include "config/toml_decoder.h"
#include "config/toml_writer.h"
#include "platform/fs.h"

namespace kavo::config {
namespace {

constexpr mode_t kFileMode = 0644;

}  // namespace

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\n\v\f\r") == s.npos; }

std::string GeneralConfig::FilePath() const { return Path + "/" + Name + ".toml"; }

platform::Error GeneralConfig::Load() {
  if (IsBlank(Name) || IsBlank(Path)) {
    return platform::Error("Invalid ConfigFile Name: " + Path + "/" + Name);
  }
  auto text = platform::ReadFile(FilePath());
  if (text.err) {
    // Normally the file does not exist yet: write the current contents.
    if (auto err = Save()) return err;
    text.value.clear();
  }
  return DecodeGeneralConfig(text.value, *this);
}

platform::Error GeneralConfig::Save() const {
  auto text = EncodeGeneralConfig(*this);
  if (text.err) return text.err;
  return platform::WriteFile(FilePath(), text.value, kFileMode);
}

platform::Error GeneralConfig::Set(const std::string& key, const std::string& value) {
  std::string previous = Get(key);
  Values[key] = value;
  if (auto err = Save()) {
    if (key.empty()) {
      // Left in place, an empty key would make every later save fail.
      Values.erase(key);
    } else {
      Values[key] = std::move(previous);
    }
    return err;
  }
  return platform::Error();
}

std::string GeneralConfig::Get(const std::string& key) const {
  auto it = Values.find(key);
  return it == Values.end() ? std::string() : it->second;
}

std::vector<std::string> GeneralConfig::GetKeyList() const {
  std::vector<std::string> keys;
  keys.reserve(Values.size());
  for (const auto& kv : Values) keys.push_back(kv.first);
  return keys;
}

platform::Result<GeneralConfig> NewGeneralConfig(std::string name, std::string path) {
  GeneralConfig gc;
  gc.Name = std::move(name);
  gc.Path = std::move(path);
  platform::Error err = gc.Load();
  return {std::move(gc), std::move(err)};
}

}  // namespace kavo::config
