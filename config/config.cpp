/*
 * Finds an application's settings directory, loads the settings file from it and passes reads and
 * changes on to the GeneralConfig that holds the contents. One of the two loads has to run before
 * settings can be read or changed: Load may create the directory and the file, LoadReadOnly
 * creates nothing and blocks later writes. Until a load reaches the file stage the optional stays
 * empty, and the accessors answer with fallbacks.
 */
#include "config/config.h"

#include <utility>

#include "config/toml_decoder.h"
#include "platform/fs.h"

namespace kavo::config {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr const char* kReadOnly = "the settings are only read here";

}  // namespace

// Keeps the elements as a stack that ".." pops: "/a/./b//../c/" pushes a and b, drops b, pushes c
// and gives "/a/c". The stack holds views into path, so nothing is copied until the final join.
std::string CleanPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes size() so that an empty path or a trailing "/" yields one last empty
  // element, which is skipped; i then passes size() and the loop ends.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." that was kept must not be popped by the next one: "../../x" stays as it is, while
      // "a/../x" becomes "x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string ConfigDirectoryFor(std::string_view name, const platform::Env& env) {
  std::string base = env.get("XDG_CONFIG_HOME");
  if (base.empty()) base = env.get("HOME") + "/.config";
  return CleanPath(base + "/" + std::string(name));
}

// The directory is worked out from name_, since name has been moved from by then; this relies on
// name_ being declared before dir_.
Config::Config(std::string name, const platform::Env& env, platform::FileSystem* fs)
    : name_(std::move(name)), dir_(ConfigDirectoryFor(name_, env)), fs_(fs) {}

platform::Error Config::Load() {
  // Dropped first, so that a reload failing on the name or directory doesn't leave the earlier
  // settings in use.
  generalConfig_.reset();
  if (IsBlank(name_)) return platform::Error::InvalidArgument("Invalid Config Name: " + name_);
  if (auto err = verifyOrCreateDirectory(dir_)) return err;
  auto gc = NewGeneralConfig(name_, dir_, fs_);
  // Stored before the error is looked at, so a failed file stage still leaves its partial contents
  // available.
  generalConfig_ = std::move(gc.value);
  return gc.err;
}

platform::Error Config::verifyOrCreateDirectory(const std::string& dir) const {
  auto opened = platform::OpenPath(dir);
  if (opened.err) {
    // Another kavo starting at the same moment may make it in between; what
    // counts is that it is there afterwards.
    platform::Error made = platform::MakeDirectory(dir, kDirMode);
    opened = platform::OpenPath(dir);
    // If creating failed as well, that error is returned, as it tells why there is nothing to
    // open.
    if (opened.err) return made ? made : opened.err;
  }
  auto isDir = opened.value->IsDirectory();
  if (isDir.err) return isDir.err;
  if (!isDir.value) return platform::Error::InvalidArgument(dir + " exists and is not a directory");
  return platform::Error();
}

platform::Error Config::LoadReadOnly() {
  generalConfig_.reset();
  // Set ahead of the name check, so writes are refused even when this load fails; Load does not
  // clear it.
  readOnly_ = true;
  if (IsBlank(name_)) return platform::Error::InvalidArgument("Invalid Config Name: " + name_);
  // Filled in by hand because NewGeneralConfig would run GeneralConfig::Load, which writes a
  // missing file.
  GeneralConfig gc;
  gc.Name = name_;
  gc.Path = dir_;
  gc.Files = fs_;
  auto text = platform::ReadFileIfThere(gc.FilePath());
  platform::Error err = text.err;
  // A missing file gives no error and no text, so decoding is skipped and the settings stay empty.
  // Decoding goes straight into gc, which keeps what was read before a fault.
  if (err.ok() && text.value) err = DecodeGeneralConfig(*text.value, gc);
  generalConfig_ = std::move(gc);
  return err;
}

platform::Error Config::Save() {
  // Tested before the missing contents, so a read-only Config reports this reason even when its
  // name was invalid.
  if (readOnly_) return platform::Error(kReadOnly);
  if (!generalConfig_) return platform::Error("Bad setup.");
  return generalConfig_->Save();
}

platform::Error Config::Set(const std::string& key, const std::string& value) {
  if (readOnly_) return platform::Error(kReadOnly);
  if (!generalConfig_) return platform::Error("Bad setup.");
  return generalConfig_->Set(key, value);
}

std::string Config::Get(const std::string& key) const {
  return generalConfig_ ? generalConfig_->Get(key) : std::string();
}

std::vector<std::string> Config::GetKeyList() const {
  return generalConfig_ ? generalConfig_->GetKeyList() : std::vector<std::string>();
}

std::string Config::KeptCopy() const {
  return generalConfig_ ? generalConfig_->KeptCopy() : std::string();
}

bool Config::Unreadable() const { return generalConfig_ && generalConfig_->Unreadable(); }

std::string Config::GetConfigPath() const { return generalConfig_ ? generalConfig_->Path : dir_; }

platform::Result<Config> NewConfig(std::string name, const platform::Env& env,
                                   platform::FileSystem* fs) {
  Config cfg(std::move(name), env, fs);
  platform::Error err = cfg.Load();
  return {std::move(cfg), std::move(err)};
}

platform::Result<Config> ReadConfig(std::string name, const platform::Env& env) {
  Config cfg(std::move(name), env);
  platform::Error err = cfg.LoadReadOnly();
  return {std::move(cfg), std::move(err)};
}

}  // namespace kavo::config
