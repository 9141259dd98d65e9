#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"

namespace kavo::config {

// An application's store of named text settings, kept in
// <XDG config home>/<name>/<name>.toml. Values live in memory after the
// load; every Set rewrites the whole file at once. Nothing locks the file.
//
// A Config whose loading failed before the file stage (bad name, directory
// missing or not a directory) has no GeneralConfig. In that state Save and
// Set fail with "Bad setup.", Get gives "", GetKeyList gives no keys, and
// GetConfigPath still gives the directory the XDG rule names.
class Config {
 public:
  Config() = default;
  // Takes the name and works out its directory from env at once; env is not
  // kept, so it need not outlive the Config. Saves write through fs (null:
  // the operating system's files), which must outlive the Config.
  Config(std::string name, const platform::Env& env, platform::FileSystem* fs = nullptr);

  // Validates the name, makes sure the directory exists (creating one level
  // with 0755), then loads the file (see GeneralConfig::Load). Errors:
  // "Invalid Config Name: " + name for a name that is empty after trimming;
  // the system's error when the directory cannot be created or opened;
  // <dir> + " exists and is not a directory". In these cases the Config has
  // no GeneralConfig afterwards. Errors of the file stage leave the
  // GeneralConfig in place, filled as far as the reader got.
  [[nodiscard]] platform::Error Load();

  // Reads the file as it is, for a program that only reads: creates
  // neither the directory nor the file, and a missing one gives no
  // settings (every Get ""). Save and Set then always fail with "the
  // settings are only read here" and change nothing. Errors: the name's,
  // the read's (the file is there but cannot be read), the reader's (not
  // valid TOML; what was read before the fault is kept).
  [[nodiscard]] platform::Error LoadReadOnly();

  // Writes the file, or "Bad setup." without a GeneralConfig.
  [[nodiscard]] platform::Error Save();

  // Stores and saves; on a failed save the previous value is restored and
  // the save's error returned. "Bad setup." without a GeneralConfig.
  [[nodiscard]] platform::Error Set(const std::string& key, const std::string& value);

  // The setting's text, "" when absent or without a GeneralConfig.
  std::string Get(const std::string& key) const;

  // The keys present, in no particular order; none without a GeneralConfig.
  std::vector<std::string> GetKeyList() const;

  // The path of the copy that saving made of a file it could not read as
  // TOML (GeneralConfig::KeptCopy); empty when none was made.
  std::string KeptCopy() const;

  // True when the file is there but could not be read at all: it is left
  // as it is and every Save and Set fails (GeneralConfig::Load).
  bool Unreadable() const;

  // The configuration directory (no trailing "/"): the GeneralConfig's Path,
  // or without one the directory the XDG rule gives for the name.
  std::string GetConfigPath() const;

  // Makes sure `dir` is a directory: opens it, creating it (one level,
  // 0755) when it cannot be opened. Errors: the system's error of creating
  // or opening; dir + " exists and is not a directory".
  [[nodiscard]] platform::Error verifyOrCreateDirectory(const std::string& dir) const;

  const std::string& name() const { return name_; }
  // The loaded contents, or null when loading stopped before the file stage.
  const GeneralConfig* generalConfig() const { return generalConfig_ ? &*generalConfig_ : nullptr; }

 private:
  std::string name_;
  std::string dir_;
  platform::FileSystem* fs_ = nullptr;
  std::optional<GeneralConfig> generalConfig_;
  bool readOnly_ = false;
};

// Makes a Config for name and runs its Load. The Config is returned also
// when loading failed, with Load's error beside it.
[[nodiscard]] platform::Result<Config> NewConfig(std::string name, const platform::Env& env,
                                                 platform::FileSystem* fs = nullptr);

// Makes a Config for name and runs its LoadReadOnly, with its error.
[[nodiscard]] platform::Result<Config> ReadConfig(std::string name, const platform::Env& env);

// The XDG rule: $XDG_CONFIG_HOME when set and not empty, else $HOME +
// "/.config" ("/.config" with HOME empty), joined with name by "/" and
// cleaned lexically (see CleanPath).
std::string ConfigDirectoryFor(std::string_view name, const platform::Env& env);

// Lexical path cleaning: repeated "/" collapse, "." elements go, ".." removes
// the element before it (at the root it is dropped, in a relative path with
// nothing left to remove it stays), and no trailing "/" remains except for
// "/" itself. The empty path cleans to ".".
std::string CleanPath(std::string_view path);

}  // namespace kavo::config
