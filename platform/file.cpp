/*
 * Supplies the fallbacks for operations that an implementation of File or FileSystem may leave
 * out. All but mapping fail with the reason for ENOTSUP; nothing here touches a file.
 */
#include "platform/file.h"

#include <cerrno>

#include "platform/syscall.h"

namespace kavo::platform {

// A File has no path to name here, so the message is put together without SystemError.
Error File::SetMode(uint32_t) { return Error::IO("chmod: " + SystemReason(ENOTSUP)); }

// Null is no error: it sends the caller to ReadAt.
std::unique_ptr<FileMapping> File::MapForReading(uint64_t, size_t) { return nullptr; }

Result<std::unique_ptr<File>> FileSystem::OpenReadOnly(const std::string& path) {
  return {nullptr, SystemError("open", path, ENOTSUP)};
}

Result<std::unique_ptr<File>> FileSystem::Create(const std::string& path, uint32_t) {
  return {nullptr, SystemError("open", path, ENOTSUP)};
}

Error FileSystem::Rename(const std::string&, const std::string& to) {
  return SystemError("rename", to, ENOTSUP);
}

Error FileSystem::RenameNoReplace(const std::string&, const std::string& to) {
  return SystemError("rename", to, ENOTSUP);
}

Error FileSystem::Remove(const std::string& path) { return SystemError("remove", path, ENOTSUP); }

Error FileSystem::SyncDirectory(const std::string& dir) {
  return SystemError("sync", dir, ENOTSUP);
}

}  // namespace kavo::platform
