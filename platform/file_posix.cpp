#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/file.h"
#include "platform/own_names.h"
#include "platform/syscall.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older C libraries lack the name
#endif

namespace kavo::platform {
namespace {

// Cleared once the kernel refuses MADV_POPULATE_READ: it will refuse again.
std::atomic<bool> g_populate{true};

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<size_t> ReadAt(uint64_t offset, std::span<char> buf) override {
    size_t done = 0;
    while (done < buf.size()) {
      // One pread may return less than asked, so the loop goes on from where it stopped. For 8192
      // bytes at offset 4096, a first return of 4096 makes the next call read at 8192 into the
      // buffer's second half.
      ssize_t n =
          ::pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        // A signal interrupted the call before it moved any bytes, so the same request is
        // repeated.
        if (errno == EINTR) continue;
        return Result<size_t>{done, SystemError("read", path_, errno)};
      }
      // Zero means the end of the file: the short count is a success, not an error.
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return Result<size_t>{done, {}};
  }

  Error WriteAt(uint64_t offset, std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Bytes from earlier rounds stay in the file, so a failed write may have been carried out
        // in part.
        return SystemError("write", path_, errno);
      }
      done += static_cast<size_t>(n);
    }
    return Error();
  }

  Error Sync() override {
    if (::fdatasync(fd_) != 0) return Error::IO(SystemReason(errno));
    return Error();
  }

  Error FullSync() override {
    if (::fsync(fd_) != 0) return SystemError("sync", path_, errno);
    return Error();
  }

  Error Truncate(uint64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      return SystemError("truncate", path_, errno);
    }
    return Error();
  }

  Result<uint64_t> Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Result<uint64_t>{0, SystemError("stat", path_, errno)};
    return Result<uint64_t>{static_cast<uint64_t>(st.st_size), {}};
  }

  Result<uint64_t> NextData(uint64_t offset) override {
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (at >= 0) return Result<uint64_t>{static_cast<uint64_t>(at), {}};
    if (errno == ENXIO) return Size();    // only a hole up to the end
    return Result<uint64_t>{offset, {}};  // the file system cannot tell
  }

  Result<FileIdentity> Identity() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return {FileIdentity{}, SystemError("stat", path_, errno)};
    return {FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, {}};
  }

  Result<bool> TryLock(bool exclusive) override {
    for (;;) {
      // flock ties the lock to this open of the file, so a second open conflicts with it even
      // within one process.
      if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        return Result<bool>{true, {}};
      }
      if (errno == EINTR) continue;
      // A lock held elsewhere is an ordinary answer, not an error.
      if (errno == EWOULDBLOCK) return Result<bool>{false, {}};
      return Result<bool>{false, Error::IO(SystemReason(errno))};
    }
  }

  Error Unlock() override {
    if (::flock(fd_, LOCK_UN) != 0) return Error::IO(SystemReason(errno));
    return Error();
  }

  // The descriptor keeps leading to the file it opened, while stat asks what the path leads to
  // now. After a rename over the path the inodes differ, and the answer is false.
  Result<bool> NamedBy(const std::string& path) override {
    auto mine = Identity();
    if (!mine.ok()) return Result<bool>{false, mine.err};
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) {
      // A path that no longer exists names no file, so this is a plain no.
      if (errno == ENOENT) return Result<bool>{false, {}};
      return Result<bool>{false, SystemError("stat", path, errno)};
    }
    const FileIdentity there{static_cast<uint64_t>(named.st_dev),
                             static_cast<uint64_t>(named.st_ino)};
    return Result<bool>{mine.value == there, {}};
  }

  Error SetMode(uint32_t mode) override {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return SystemError("chmod", path_, errno);
    return Error();
  }

  std::unique_ptr<FileMapping> MapForReading(uint64_t offset, size_t length) override {
    if (fd_ < 0 || length == 0 || !g_populate.load(std::memory_order_relaxed)) return nullptr;
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(offset));
    if (at == MAP_FAILED) return nullptr;
    // Populated in one call, so that the copies fault nothing in and the
    // cost does not depend on how the kernel maps pages around a fault.
    // The file may have become shorter than the caller knows (EFAULT):
    // then ReadAt gives what is there.
    int populated = ::madvise(at, length, MADV_POPULATE_READ);
    while (populated != 0 && errno == EINTR) populated = ::madvise(at, length, MADV_POPULATE_READ);
    if (populated != 0) {
      if (errno == EINVAL) g_populate.store(false, std::memory_order_relaxed);
      ::munmap(at, length);
      return nullptr;
    }
    return std::make_unique<FileMapping>(static_cast<const char*>(at), offset, length);
  }

  Error Close() override {
    if (fd_ < 0) return SystemError("close", path_, EBADF);
    int fd = fd_;
    // Cleared before closing, so that the destructor does not close the same number again.
    fd_ = -1;
    // The descriptor is gone even when close reports an error; retrying
    // could close another file's descriptor.
    if (::close(fd) != 0) return SystemError("close", path_, errno);
    return Error();
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFs final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> Open(const std::string& path, uint32_t mode) override {
    // Opening may create the file: never through a link another user
    // planted at its name.
    if (auto own = FollowOwnLinks(path); !own.ok()) {
      return Result<std::unique_ptr<File>>{nullptr, own.err};
    }
    const int fd =
        OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return Result<std::unique_ptr<File>>{nullptr, SystemError("open", path, errno)};
    return Result<std::unique_ptr<File>>{std::make_unique<PosixFile>(fd, path), {}};
  }

  Result<std::unique_ptr<File>> OpenReadOnly(const std::string& path) override {
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return Result<std::unique_ptr<File>>{nullptr, SystemError("open", path, errno)};
    return Result<std::unique_ptr<File>>{std::make_unique<PosixFile>(fd, path), {}};
  }

  size_t PageSize() const override {
    long size = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell.
    return size > 0 ? static_cast<size_t>(size) : 4096;
  }

  Result<std::unique_ptr<File>> Create(const std::string& path, uint32_t mode) override {
    // O_EXCL also refuses a symbolic link at path, wherever it points.
    const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(mode));
    if (fd < 0) return Result<std::unique_ptr<File>>{nullptr, SystemError("open", path, errno)};
    return Result<std::unique_ptr<File>>{std::make_unique<PosixFile>(fd, path), {}};
  }

  Error Rename(const std::string& from, const std::string& to) override {
    // Both paths must be on one file system; otherwise rename fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) return SystemError("rename", to, errno);
    return Error();
  }

  Error RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Error();
    }
    if (errno == EEXIST) return Error::Busy("rename " + to + ": " + SystemReason(EEXIST));
    if (errno != EINVAL && errno != ENOSYS) return SystemError("rename", to, errno);
    // A file system without renameat2's flags: link(2) fails as well on a
    // taken name, and never follows a link there.
    if (::link(from.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST) return Error::Busy("rename " + to + ": " + SystemReason(EEXIST));
      return SystemError("rename", to, errno);
    }
    (void)::unlink(from.c_str());
    return Error();
  }

  Error Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return SystemError("remove", path, errno);
    return Error();
  }

  Error SyncDirectory(const std::string& dir) override {
    // A directory cannot be opened for writing, but fsync accepts a read-only descriptor.
    const int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SystemError("open", dir, errno);
    const int synced = ::fsync(fd);
    // Saved at once, because the close below may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (synced != 0) return SystemError("sync", dir, err);
    return Error();
  }
};

}  // namespace

FileSystem* PosixFileSystem() {
  // Built on the first call and shared by all callers, who must not delete it.
  static PosixFs fs;
  return &fs;
}

Result<std::unique_ptr<File>> OpenUnnamedFile(const std::string& dir) {
  // O_EXCL: the file can never be given a name later (linkat).
  const int fd = OpenRetrying(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return {std::make_unique<PosixFile>(fd, dir), Error()};
  if (errno != EOPNOTSUPP && errno != EISDIR) return {nullptr, SystemError("open", dir, errno)};
  // A file system without O_TMPFILE: an unguessable new name, gone at once
  // (or, should the process die in between, at the next such open).
  const std::string stem = dir + "/.kavo-scratch";
  RemoveStaleScratch(stem);
  Result<Scratch> made = CreateScratch(*PosixFileSystem(), stem, 0600);
  if (!made.ok()) return {nullptr, made.err};
  if (::unlink(made.value.path.c_str()) != 0)
    return {nullptr, SystemError("remove", made.value.path, errno)};
  return {std::move(made.value.file), Error()};
}

}  // namespace kavo::platform
