/*
 * Turns the sync state into text and back, and keeps it in a file. The text is one line of JSON,
 * then a "seen" line for each entry of seenLines and an "entry" line for each applied entry, all
 * ended by a line break. StateText and ParseState have to change together, since the parser
 * refuses a line it does not know. LoadState adds the path and advice to a parse error, and
 * SaveState replaces the file as a whole.
 */
#include "tools/sync/sync_state.h"

#include <nlohmann/json.hpp>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/fs.h"
#include "tools/sync/device_id.h"

namespace kavo::tools::sync {
namespace {

using nlohmann::json;
using platform::Error;
using platform::Fail;

// The blank belongs to the prefix, so a longer word that merely begins the same way is not taken
// for it.
constexpr const char* kSeen = "seen ";
constexpr const char* kEntry = "entry ";

// The error comes with a fresh SyncState, so a half-read one never gets out.
platform::Result<SyncState> damaged(size_t line, const std::string& why) {
  return {SyncState(), Error::Damaged("line " + std::to_string(line) + ": " + why)};
}

bool startsWith(std::string_view s, std::string_view prefix) {
  // substr stops at the end of `s`, so a line shorter than the prefix simply compares as unequal.
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string StateText(const SyncState& s) {
  json head{{"version", 1},
            {"device", s.device},
            {"name", s.name},
            {"remote", s.remote},
            {"branch", s.branch},
            {"clock", {s.clock.ms, s.clock.counter}},
            {"last_sync", s.lastSync ? json(*s.lastSync) : json(nullptr)},
            {"pushed_lines", s.pushedLines}};
  // The indent of -1 keeps the JSON on one line, and line breaks inside strings are escaped, as
  // the parser needs. With `replace`, a name that is not valid UTF-8 is written with replacement
  // characters; the default would throw.
  std::string text = head.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  for (const auto& [id, lines] : s.seenLines) {
    text += kSeen + id + " " + std::to_string(lines) + "\n";
  }
  for (const auto& [uuid, content] : s.applied) {
    // The content is written unescaped, so it must hold no line break. A tab in it does no harm,
    // because the parser splits at the first one.
    text += kEntry + uuid + "\t" + content + "\n";
  }
  return text;
}

platform::Result<SyncState> ParseState(const std::string& text) {
  SyncState s;
  size_t begin = 0, number = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // StateText ends every line with a break, so a last line without one means that the file was
    // cut off.
    if (end == std::string::npos) return damaged(number + 1, "cut short");
    const std::string_view line = std::string_view(text).substr(begin, end - begin);
    begin = end + 1;
    ++number;
    if (number == 1) {
      // The false turns off exceptions for the parse only; at() and get() below still throw on a
      // missing or wrongly typed member, and the catch turns that into an error.
      json head = json::parse(line, nullptr, false);
      if (head.is_discarded() || !head.is_object()) return damaged(1, "not a JSON object");
      try {
        if (head.at("version").get<int>() != 1) return damaged(1, "an unknown version");
        s.device = head.at("device").get<std::string>();
        s.name = head.at("name").get<std::string>();
        s.remote = head.at("remote").get<std::string>();
        s.branch = head.at("branch").get<std::string>();
        s.clock = HybridClock{head.at("clock").at(0).get<int64_t>(),
                              head.at("clock").at(1).get<int64_t>()};
        if (!head.at("last_sync").is_null()) s.lastSync = head.at("last_sync").get<int64_t>();
        s.pushedLines = head.at("pushed_lines").get<size_t>();
      } catch (const json::exception& e) {
        return damaged(1, e.what());
      }
      if (!IsDeviceId(s.device)) return damaged(1, "no machine id");
    } else if (startsWith(line, kSeen)) {
      const std::string_view rest = line.substr(std::string_view(kSeen).size());
      const size_t blank = rest.find(' ');
      if (blank == std::string_view::npos || !IsDeviceId(rest.substr(0, blank))) {
        return damaged(number, "not \"seen <id> <lines>\"");
      }
      const std::string count(rest.substr(blank + 1));
      // stoull would take a sign or leading blanks and throw on overflow. Only digits pass here,
      // and 18 of them are at most 999999999999999999, which fits in 64 bits.
      if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
          count.size() > 18) {
        return damaged(number, "not \"seen <id> <lines>\"");
      }
      s.seenLines[std::string(rest.substr(0, blank))] = std::stoull(count);
    } else if (startsWith(line, kEntry)) {
      const std::string_view rest = line.substr(std::string_view(kEntry).size());
      const size_t tab = rest.find('\t');
      // A tab in first place would mean an empty uuid.
      if (tab == std::string_view::npos || tab == 0) {
        return damaged(number, "not \"entry <uuid>\t<content>\"");
      }
      // StateText writes the entries in map order, so each one belongs at the end and the hint
      // saves the search. Entries out of order still land in the right place.
      s.applied.emplace_hint(s.applied.end(), std::string(rest.substr(0, tab)),
                             std::string(rest.substr(tab + 1)));
    } else {
      return damaged(number, "an unknown line");
    }
  }
  if (number == 0) return damaged(1, "empty");
  return {std::move(s), Error()};
}

platform::Result<SyncState> LoadState(const std::string& path) {
  auto text = platform::ReadFileIfThere(path);
  if (!text.ok()) return {SyncState(), text.err};
  // A file that is not there is no read error: it means that init has not been run, and gets its
  // own message.
  if (!text.value) {
    return Fail<SyncState>("kavo-sync is not set up on this machine (run kavo-sync init REMOTE)");
  }
  auto state = ParseState(*text.value);
  if (!state.ok()) {
    return {SyncState(), Error::Damaged(path + " " + state.err.message() +
                                        "; move it away and run kavo-sync init again")};
  }
  return state;
}

Error SaveState(const std::string& path, const SyncState& state) {
  // Mode 0600 lets only the owner read the entries and the remote kept in this file.
  return platform::ReplaceFile(*platform::PosixFileSystem(), path, StateText(state), 0600);
}

}  // namespace kavo::tools::sync
