/*
 * Derives the database paths from the settings, main file first, so that front() is the main file
 * and back() the archive even when one file serves as both.
 */
#include "tools/common/database_files.h"

#include <filesystem>
#include <system_error>

#include "cmd/startup.h"
#include "config/config.h"
#include "timeentries/model.h"

namespace kavo::tools {

std::vector<DatabaseFile> LocateDatabaseFiles(const config::Config& cfg) {
  auto setting = [&](const char* key, const std::string& fallback) {
    std::string v = cfg.Get(key);
    return v.empty() ? fallback : v;
  };
  std::string dir = setting("dbdir", cfg.GetConfigPath() + "/");
  // The fallback ends in a slash, so dir is not empty and back() is valid.
  if (dir.back() != '/') dir += '/';
  const std::string main = dir + setting("dbname", cmd::kDefaultDbName);
  const std::string arch = dir + setting("dbarchname", cmd::kDefaultDbArchName);
  std::error_code ec;
  // Comparing the text works for files not yet there; equivalent also sees through links, and with
  // ec it gives false instead of throwing.
  const bool same = std::filesystem::path(main).lexically_normal() ==
                        std::filesystem::path(arch).lexically_normal() ||
                    std::filesystem::equivalent(main, arch, ec);
  if (same) {
    return {{main, {timeentries::TypeCurrent, timeentries::TypeRecent, timeentries::TypeArchive}}};
  }
  return {{main, {timeentries::TypeCurrent, timeentries::TypeRecent}},
          {arch, {timeentries::TypeArchive}}};
}

}  // namespace kavo::tools
