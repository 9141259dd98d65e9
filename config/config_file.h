#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kavo::config {

// The contents of one application's configuration file, <Path>/<Name>.toml.
// The file is TOML: the two lists at the top level under additional_config
// and raw_files, the settings as strings in the table general. Name and
// Path are never stored in the file.
struct GeneralConfig {
  std::string Name;                           // application name, file name without ".toml"
  std::string Path;                           // configuration directory
  std::vector<std::string> ConfigFiles;       // additional_config; kept, not interpreted
  std::vector<std::string> RawFiles;          // raw_files; kept, not interpreted
  std::map<std::string, std::string> Values;  // general; ordered by byte value of the key

  // The configuration file's path: Path + "/" + Name + ".toml".
  std::string FilePath() const;

  // Reads the file into this object. Fails with "Invalid ConfigFile Name: "
  // + Path + "/" + Name when either is empty after trimming white space.
  // A file that cannot be read (normally: missing) is first written from
  // the current contents; if that write fails, its error is returned. A
  // file that is not valid TOML or holds values of the wrong type gives the
  // reader's error; fields filled before the error keep what they got.
  [[nodiscard]] platform::Error Load();

  // Writes the whole file from this object (created 0644 less umask, or
  // truncated). If encoding fails (an empty key, text that is not UTF-8)
  // nothing is written and the encoder's error is returned.
  [[nodiscard]] platform::Error Save() const;

  // Stores value under key and saves. When the save fails, the key gets its
  // previous value back (the empty text if it was absent: it then stays
  // present, holding "") and the save's error is returned. The empty key,
  // which can never be saved, is removed again instead.
  [[nodiscard]] platform::Error Set(const std::string& key, const std::string& value);

  // The key's value, or "" when absent (the two are not told apart).
  std::string Get(const std::string& key) const;

  // Every key of Values. Callers must not rely on the order.
  std::vector<std::string> GetKeyList() const;
};

// True when `s` is empty or holds only white space (" \t\n\v\f\r"): such a
// name or path counts as none.
bool IsBlank(std::string_view s);

// Makes a GeneralConfig with Name and Path set and everything else empty,
// then runs its Load. The object is returned also when Load failed, with
// Load's error beside it.
[[nodiscard]] platform::Result<GeneralConfig> NewGeneralConfig(std::string name, std::string path);

}  // namespace kavo::config
