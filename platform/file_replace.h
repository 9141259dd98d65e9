#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file.h"

namespace kavo::platform {

// Makes `data` the whole content of the file at `path` so that, wherever
// the process or the machine stops, `path` holds either the old content or
// the new one, whole. The new content goes to a scratch file beside the
// real one (".<name>.tmp-<pid>.<random>", see CreateScratch), which is
// synced and renamed over it; then the directory is synced. Scratch files
// of this user's processes that died before their rename are removed
// first.
//
// Only links the user may trust are followed (FollowOwnLinks): the file a
// link of the user's own leads to is replaced and the link stays. The new
// file is never given to another owner: a new one gets `mode` less the
// umask, and an existing one keeps its permission bits. Refused before
// anything is written: a link of another user or in a sticky shared
// directory; something other than a regular file at `path` ("<path> is
// not a regular file"); a file of another user ("refusing to replace
// <path>: it belongs to another user"); and a file the process may not
// write ("open <path>: permission denied").
//
// Every step that writes goes through `fs` (Create, WriteAt, SetMode,
// FullSync, Close, Rename, SyncDirectory), so a test can cut the
// replacement at any of them; the questions about `path` go to the
// operating system. On a failure before the rename the scratch file is
// removed again; once the rename is done, a failing directory sync is
// still reported, though the new content is in place.
[[nodiscard]] Error ReplaceFile(FileSystem& fs, const std::string& path, std::string_view data,
                                uint32_t mode);

// Writes `data` as a new file at `path`, never over anything: the content
// goes to a scratch file first, which is then renamed to the final name in
// one step that fails when the name exists (fs.RenameNoReplace), so a file
// or link planted there at any moment is left alone: "<path> exists
// already; give a new file name". Links are followed as by ReplaceFile; a
// link of the user's own that points nowhere names the file made. The file
// gets `mode` less the umask.
[[nodiscard]] Error WriteNewFile(FileSystem& fs, const std::string& path, std::string_view data,
                                 uint32_t mode);

}  // namespace kavo::platform
