/*
 * Moves one settings object between memory and its TOML file, and protects a file whose contents
 * could not be used. Load records such an outcome in two private fields: unreadable_ blocks later
 * saves, and undecodable_ holds text that the next Save must first copy aside. Set goes through
 * Save, so both rules apply to it as well.
 */
#include "config/config_file.h"

#include <string_view>
#include <utility>

#include "config/toml_decoder.h"
#include "config/toml_writer.h"
#include "platform/file_replace.h"
#include "platform/fs.h"

namespace kavo::config {
namespace {

constexpr uint32_t kFileMode = 0644;
// The copy of an unreadable file may hold what the user wrote anywhere in
// it; only the user reads it.
constexpr uint32_t kBadCopyMode = 0600;

}  // namespace

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\n\v\f\r") == s.npos; }

std::string GeneralConfig::FilePath() const { return Path + "/" + Name + ".toml"; }

std::string GeneralConfig::BadCopyPath() const { return FilePath() + ".bad"; }

platform::Error GeneralConfig::Load() {
  // A repeated Load starts without the result of the one before. An old read error left here would
  // also block the first-run Save below.
  unreadable_ = platform::Error();
  undecodable_.reset();
  kept_copy_.clear();
  if (IsBlank(Name) || IsBlank(Path)) {
    return platform::Error::InvalidArgument("Invalid ConfigFile Name: " + Path + "/" + Name);
  }
  auto text = platform::ReadFileIfThere(FilePath());
  if (text.err) {
    unreadable_ = text.err;
    return text.err;
  }
  // The first run: write the current contents.
  if (!text.value) return Save();
  platform::Error err = DecodeGeneralConfig(*text.value, *this);
  if (err) undecodable_ = std::move(*text.value);
  return err;
}

platform::Error GeneralConfig::Save() {
  if (unreadable_) return unreadable_;
  // Encoding comes before any write, so contents that cannot be encoded leave both the file and
  // its copy untouched.
  auto text = EncodeGeneralConfig(*this);
  if (text.err) return text.err;
  platform::FileSystem& fs = Files ? *Files : *platform::PosixFileSystem();
  if (undecodable_) {
    if (auto err = platform::ReplaceFile(fs, BadCopyPath(), *undecodable_, kBadCopyMode)) {
      return err;
    }
    // Cleared only once the copy is made: after a failed copy the next Save tries again, and after
    // a good one later saves leave the copy alone.
    undecodable_.reset();
    kept_copy_ = BadCopyPath();
  }
  return platform::ReplaceFile(fs, FilePath(), text.value, kFileMode);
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

platform::Result<GeneralConfig> NewGeneralConfig(std::string name, std::string path,
                                                 platform::FileSystem* fs) {
  GeneralConfig gc;
  gc.Name = std::move(name);
  gc.Path = std::move(path);
  gc.Files = fs;
  platform::Error err = gc.Load();
  return {std::move(gc), std::move(err)};
}

}  // namespace kavo::config
