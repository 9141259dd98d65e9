/*
 * Reads, checks and writes the machines' logs and name files. ReadDeviceLogs goes through the
 * folder in sorted order and gathers each machine's two files in one DeviceLog; for a log,
 * checkedPrefix measures how much matches the checked copy, readLog reads that part the cheaper
 * way, and keepCopy updates the copy after the last file was read. RepairLogTail, AppendToLog and
 * WriteNameFile each change a single file. Since readLog refuses a last line without a newline, a
 * log whose append was cut short needs RepairLogTail before it is read or appended to again.
 */
#include "tools/sync/device_logs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/fs.h"
#include "tools/common/utf8.h"
#include "tools/sync/device_id.h"

namespace kavo::tools::sync {
namespace {

using platform::Error;
using platform::Fail;

constexpr off_t kMaxLogBytes = off_t{1} << 30;
constexpr off_t kMaxNameFileBytes = 4096;

// Reads errno, so call it before another system call can change it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The whole of a regular file, never through a link.
platform::Result<std::string> readRegular(const std::string& path, const std::string& shown,
                                          off_t limit) {
  // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. O_NONBLOCK
  // keeps it from waiting for a writer when the path is a FIFO, which the S_ISREG test below then
  // refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return Fail<std::string>(shown + ": a link, not a file");
    return Fail<std::string>(systemError(shown));
  }
  struct stat st {};
  std::string data;
  Error err;
  // The tests look at the open descriptor, not the path, so they hold for the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    err = Error(systemError(shown));
  } else if (!S_ISREG(st.st_mode)) {
    err = Error(shown + ": not a regular file");
  } else if (st.st_size > limit) {
    err = Error(shown + ": larger than " + std::to_string(limit) + " bytes");
  } else {
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
  }
  ::close(fd);
  if (err) return {std::string(), err};
  return {std::move(data), Error()};
}

// `checked`: the length of the part of `text` known to hold only lines
// checked before.
Error readLog(const std::string& text, size_t checked, const std::string& shown, DeviceLog& log) {
  size_t begin = 0;
  size_t number = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    ++number;
    if (end == std::string::npos) {
      return Error(shown + " line " + std::to_string(number) + ": no newline at its end");
    }
    const std::string_view line = std::string_view(text).substr(begin, end - begin);
    // `checked` counts the newline of the last checked line, so a line lies inside when its
    // newline's index is below it: with checked 10, a newline at 9 is in and one at 10 is not. A
    // line ReadCheckedLine gives nothing for falls through to the full check.
    if (end < checked) {
      if (auto known = ReadCheckedLine(line, log.id)) {
        log.changes.push_back(std::move(*known));
        begin = end + 1;
        continue;
      }
    }
    auto change = ParseChangeLine(line, log.id);
    if (!change.ok()) {
      return Error(shown + " line " + std::to_string(number) + ": " + change.err.message());
    }
    log.changes.push_back(std::move(change.value));
    begin = end + 1;
  }
  return Error();
}

Error readName(const std::string& text, const std::string& shown, DeviceLog& log) {
  if (!IsUtf8(text)) return Error(shown + ": not UTF-8 text");
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
  // catches. That test also refuses an object with any key besides "name".
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.size() != 1 || !j.contains("name") ||
      !j.at("name").is_string()) {
    return Error(shown + ": not {\"name\": \"...\"}");
  }
  const std::string name = j.at("name").get<std::string>();
  if (Error err = CheckDeviceName(name)) return Error(shown + ": " + err.message());
  log.name = name;
  return Error();
}

std::string shownName(const std::string& name) {
  bool replaced = false;
  // The cut comes before the UTF-8 step because 100 bytes may end in the middle of a character.
  return ValidUtf8(name.substr(0, 100), &replaced);
}

Error refuseLink(const std::string& path) {
  struct stat st {};
  // A path that does not exist yet passes, so a first write can go on.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Error(path + " is not a regular file; kavo-sync writes only its own files there");
  }
  return Error();
}

// The copy of a log last found good, as far as it ends with a whole line:
// its length, when `text` begins with it.
size_t checkedPrefix(const std::string& copyPath, const std::string& text) {
  // Every way out with 0 only means that the whole log is checked again. Example: the copy
  // "a\nb\nc" has its last newline at 3, so n is 4; a text "a\nb\nd\n" gives 4, a text "a\nx\n"
  // gives 0.
  auto copy = readRegular(copyPath, copyPath, kMaxLogBytes);
  if (!copy.ok()) return 0;
  const size_t whole = copy.value.rfind('\n');
  if (whole == std::string::npos) return 0;
  const size_t n = whole + 1;
  if (text.size() < n || text.compare(0, n, copy.value, 0, n) != 0) return 0;
  return n;
}

Error keepCopy(const std::string& copyPath, const std::string& text, size_t checked) {
  // The copy already holds the whole text, so nothing is written.
  if (checked == text.size()) return Error();
  struct stat st {};
  // Appending is right only when the copy ends exactly at `checked`. A copy with half a line after
  // that would get the new lines glued to it, so it is replaced whole instead.
  const bool appendable = checked > 0 && ::lstat(copyPath.c_str(), &st) == 0 &&
                          static_cast<size_t>(st.st_size) == checked;
  if (appendable) return AppendToLog(copyPath, text.substr(checked));
  return platform::ReplaceFile(*platform::PosixFileSystem(), copyPath, text, 0600);
}

}  // namespace

std::string LogPath(const std::string& repo, const std::string& id) {
  return repo + "/" + kDevicesDir + "/" + id + ".jsonl";
}

std::string NamePath(const std::string& repo, const std::string& id) {
  return repo + "/" + kDevicesDir + "/" + id + ".json";
}

platform::Result<std::vector<DeviceLog>> ReadDeviceLogs(const std::string& repo,
                                                        const std::string& checkedDir,
                                                        bool keepChecked) {
  const std::string dir = repo + "/" + kDevicesDir;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    // Only a missing folder counts as no logs; other failures are reported.
    if (errno == ENOENT) return {{}, Error()};
    return Fail<std::vector<DeviceLog>>(systemError(kDevicesDir));
  }
  if (!S_ISDIR(st.st_mode)) return Fail<std::vector<DeviceLog>>("devices: not a folder");
  DIR* d = ::opendir(dir.c_str());
  if (!d) return Fail<std::vector<DeviceLog>>(systemError(kDevicesDir));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir gives names in no set order; sorting makes the first error found the same on each run
  // and puts <id>.json before <id>.jsonl.
  std::sort(names.begin(), names.end());

  // Keyed by id, so that a machine's two files meet in one entry and the result comes out in id
  // order.
  std::map<std::string, DeviceLog> logs;
  struct Copy {
    std::string path;
    std::string text;
    size_t checked;
  };
  std::vector<Copy> copies;
  for (const std::string& name : names) {
    // The shown name is made of checked parts only.
    const size_t dot = name.find('.');
    const std::string id = name.substr(0, dot);
    // The suffix starts at the first dot, so "<id>.json.tmp" gives ".json.tmp" and is refused, as
    // is a name with no dot.
    const std::string suffix = dot == std::string::npos ? "" : name.substr(dot);
    if (!IsDeviceId(id) || (suffix != ".jsonl" && suffix != ".json")) {
      return Fail<std::vector<DeviceLog>>(
          "devices/ holds a file that is not named by a machine's id (" + shownName(name) +
          "); kavo-sync reads only devices/<id>.jsonl "
          "and devices/<id>.json");
    }
    const std::string shown = std::string(kDevicesDir) + "/" + id + suffix;
    DeviceLog& log = logs[id];
    log.id = id;
    // The id stands in until readName replaces it. A name already read from the .json file is
    // never empty, so the later .jsonl file leaves it alone.
    if (log.name.empty()) log.name = id;
    auto text =
        readRegular(dir + "/" + name, shown, suffix == ".json" ? kMaxNameFileBytes : kMaxLogBytes);
    if (!text.ok()) return {{}, text.err};
    if (suffix == ".json") {
      if (Error err = readName(text.value, shown, log)) return {{}, err};
      continue;
    }
    // Without a checkedDir the path stays empty, which makes `checked` 0 and keeps no copy.
    const std::string copyPath = checkedDir.empty() ? "" : checkedDir + "/" + id + ".jsonl";
    const size_t checked = copyPath.empty() ? 0 : checkedPrefix(copyPath, text.value);
    if (Error err = readLog(text.value, checked, shown, log)) return {{}, err};
    if (keepChecked && !copyPath.empty()) {
      // The text is moved only after readLog is done with it, and stays in memory until the copies
      // are written.
      copies.push_back(Copy{copyPath, std::move(text.value), checked});
    }
  }
  // Only once every log was found good.
  if (!copies.empty() && ::mkdir(checkedDir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail<std::vector<DeviceLog>>(systemError(checkedDir));
  }
  for (const Copy& c : copies) {
    // A copy that cannot be written fails the whole call, though the logs themselves were read.
    if (Error err = keepCopy(c.path, c.text, c.checked)) return {{}, err};
  }
  std::vector<DeviceLog> out;
  for (auto& [id, log] : logs) out.push_back(std::move(log));
  return {std::move(out), Error()};
}

Error RepairLogTail(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  // No log yet is nothing to repair.
  if (fd < 0) return errno == ENOENT ? Error() : Error(systemError(path));
  struct stat st {};
  Error err;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = Error(path + " is not a regular file");
  } else if (st.st_size > 0) {
    // Scan back from the end for the last newline.
    off_t keep = st.st_size;
    // `keep` ends just past the last newline: "a\nbc" has size 4 and is cut to 2. A file without
    // any newline is cut to nothing, and one that ends in a newline is left untouched.
    char c = 0;
    while (keep > 0 && ::pread(fd, &c, 1, keep - 1) == 1 && c != '\n') --keep;
    if (keep != st.st_size && (::ftruncate(fd, keep) != 0 || ::fsync(fd) != 0)) {
      err = Error(systemError(path));
    }
  }
  ::close(fd);
  return err;
}

Error AppendToLog(const std::string& path, const std::string& lines) {
  if (lines.empty()) return Error();
  // O_APPEND puts each write at the file's end, and O_CREAT lets the first append make the file.
  // keepCopy uses this for the checked copies too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Error(systemError(path));
  size_t done = 0;
  Error err;
  // One write may take only part of the bytes, so the loop goes on from `done`. On an error, what
  // was already written stays in the file, perhaps with half a line at its end.
  while (done < lines.size()) {
    const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = Error(systemError(path));
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = Error(systemError(path));
  ::close(fd);
  return err;
}

Error WriteNameFile(const std::string& path, const std::string& name) {
  if (Error err = refuseLink(path)) return err;
  // dump throws on text that is not UTF-8, so `name` must have passed CheckDeviceName.
  const std::string text = nlohmann::json{{"name", name}}.dump() + "\n";
  auto old = platform::ReadFile(path);
  // Leaving an equal file alone avoids a needless rewrite; a file that cannot be read is written
  // anew.
  if (old.ok() && old.value == text) return Error();
  return platform::ReplaceFile(*platform::PosixFileSystem(), path, text, 0644);
}

}  // namespace kavo::tools::sync
