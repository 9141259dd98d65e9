#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"

namespace kavo::platform {

// Makes `data` the whole content of the file at `path` so that, wherever
// the process or the machine stops, `path` holds either the old content or
// the new one, whole. The new content goes to a temporary file beside the
// real one (".<name>.tmp-<pid>"), which is synced and renamed over it;
// then the directory is synced.
//
// A symbolic link at `path` is followed: the file it points to is replaced
// and the link stays as it is. An existing file keeps its permission bits
// and, as far as the process may set them, its owner and group; a new one
// gets `mode` less the umask. Refused before anything is written:
// something other than a regular file at `path` ("<path> is not a regular
// file"), and a file the process may not write ("open <path>: permission
// denied"), which is so left alone although its directory would allow the
// rename.
//
// Every step that writes goes through `fs` (Create, WriteAt, SetMode,
// FullSync, Close, Rename, SyncDirectory), so a test can cut the
// replacement at any of them; the questions about `path`, and setting the
// owner, go to the operating system. On a
// failure before the rename the temporary file is removed again; once the
// rename is done, a failing directory sync is still reported, though the
// new content is in place.
[[nodiscard]] Error ReplaceFile(FileSystem& fs, const std::string& path, std::string_view data,
                                uint32_t mode);

}  // namespace kavo::platform
