#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"

namespace kavo::config {

// The contents of one application's configuration file, <Path>/<Name>.toml.
// The file is TOML: the two lists at the top level under additional_config
// and raw_files, the settings as strings in the table general. Name and
// Path are never stored in the file.
//
// The file is never lost: every save replaces it whole (ReplaceFile), and a
// file that was there but could not be used is never written over unseen
// (see Load).
struct GeneralConfig {
  std::string Name;                           // application name, file name without ".toml"
  std::string Path;                           // configuration directory
  std::vector<std::string> ConfigFiles;       // additional_config; kept, not interpreted
  std::vector<std::string> RawFiles;          // raw_files; kept, not interpreted
  std::map<std::string, std::string> Values;  // general; ordered by byte value of the key
  // Where saves write; null: the operating system's files. Not stored in
  // the file. "*Files" must outlive this object.
  platform::FileSystem* Files = nullptr;

  // The configuration file's path: Path + "/" + Name + ".toml".
  std::string FilePath() const;
  // Where a file that could not be read as TOML is kept: FilePath() + ".bad".
  std::string BadCopyPath() const;

  // Reads the file into this object. Fails with "Invalid ConfigFile Name: "
  // + Path + "/" + Name when either is empty after trimming white space.
  // A missing file is first written from the current contents; if that
  // write fails, its error is returned. A file that is there but cannot be
  // read (not a regular file, no permission) gives the read's error, and
  // every later Save fails with it: what it holds is unknown, so it is
  // never replaced. A file that is not valid TOML or holds values of the
  // wrong type gives the reader's error; fields filled before the error
  // keep what they got, and the next Save keeps the text first (see Save).
  [[nodiscard]] platform::Error Load();

  // Replaces the whole file with this object's text (a new file gets 0644
  // less umask, an existing one keeps its bits). If encoding fails (an
  // empty key, text that is not UTF-8) nothing is written and the
  // encoder's error is returned. After a Load that could not read the file
  // as TOML, the first Save copies that text to BadCopyPath() (replacing an
  // older copy; a new copy gets 0600 less umask) and fails without
  // touching the file if the copy cannot be made.
  [[nodiscard]] platform::Error Save();

  // The path of the copy the last Save made of a file it could not read as
  // TOML; empty when it made none.
  const std::string& KeptCopy() const { return kept_copy_; }

  // True when Load found a file it could not read at all (see Load).
  bool Unreadable() const { return !unreadable_.ok(); }

  // Stores value under key and saves. When the save fails, the key gets its
  // previous value back (the empty text if it was absent: it then stays
  // present, holding "") and the save's error is returned. The empty key,
  // which can never be saved, is removed again instead.
  [[nodiscard]] platform::Error Set(const std::string& key, const std::string& value);

  // The key's value, or "" when absent (the two are not told apart).
  std::string Get(const std::string& key) const;

  // Every key of Values. Callers must not rely on the order.
  std::vector<std::string> GetKeyList() const;

 private:
  platform::Error unreadable_;              // why Load could not read the file
  std::optional<std::string> undecodable_;  // the text Load could not read as TOML, until kept
  std::string kept_copy_;
};

// True when `s` is empty or holds only white space (" \t\n\v\f\r"): such a
// name or path counts as none.
bool IsBlank(std::string_view s);

// Makes a GeneralConfig with Name, Path and Files set and everything
// else empty, then runs its Load. The object is returned also when Load
// failed, with Load's error beside it.
[[nodiscard]] platform::Result<GeneralConfig> NewGeneralConfig(std::string name, std::string path,
                                                               platform::FileSystem* fs = nullptr);

}  // namespace kavo::config
