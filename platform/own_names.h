#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"

// The names a program writes at: where a path leads when only links the
// user may trust are followed, and scratch files beside a target that no
// other user can plant or guess.
namespace kavo::platform {

// Where a file named `path` is written. Symbolic links at its end are
// followed only while each is the process's own and lies in a directory
// that is not sticky and world-writable (what the kernel's
// protected_symlinks rule allows, checked here since many systems switch
// that rule off): any other link is refused with "refusing to write
// through <path>: <link> is a symbolic link of another user" (or "... in a
// shared sticky directory"). A link that points nowhere names the file to
// create. The value is the final name, which is no link.
[[nodiscard]] Result<std::string> FollowOwnLinks(const std::string& path);

// The directory and the last element of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// A scratch file made beside a target under ScratchName, `stem` plus
// "-<pid>.<12 random letters or digits>" (the pid tells a dead writer's
// leftovers, the letters make the name unguessable), created through fs.Create (O_EXCL |
// O_NOFOLLOW, so nothing planted at the name is ever opened), with the permission bits `mode` less
// the umask.
std::string ScratchName(const std::string& stem);
struct Scratch {
  std::unique_ptr<File> file;
  std::string path;
};
[[nodiscard]] Result<Scratch> CreateScratch(FileSystem& fs, const std::string& stem,
                                            uint32_t mode = 0600);

// Removes the scratch files of `stem` that a process of this user left
// when it died: `stem-<pid>` or `stem-<pid>.<letters>` whose process is
// gone (or is this one, which writes one file at a time), each only when it is a
// regular file owned by the process's user. Best effort: what cannot be removed stays.
void RemoveStaleScratch(const std::string& stem);

}  // namespace kavo::platform
