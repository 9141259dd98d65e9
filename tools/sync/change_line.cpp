/*
 * Writes changes of entries as log lines and reads them back. ParseChangeLine is the strict way
 * in: it parses the JSON, checks every member, then writes the change anew and demands the same
 * bytes. That fixed form is what lets ReadCheckedLine later follow the layout by position, without
 * a JSON parser, and leave the entry as text. Change::part() turns that text into an entry on
 * demand, through the same entryOf() checks. A change to the layout in ChangeLine must therefore
 * be made in ReadCheckedLine too.
 */
#include "tools/sync/change_line.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/duration.h"
#include "platform/timestamp.h"
#include "tools/common/entry_check.h"
#include "tools/common/entry_json.h"
#include "tools/common/utf8.h"

namespace kavo::tools::sync {
namespace {

using nlohmann::json;
using platform::Fail;

constexpr size_t kMaxUuidBytes = 128;

// The limit counts bytes, not characters. The cast matters where char is signed: bytes of
// multi-byte UTF-8 would be negative there and pass for control characters.
platform::Error checkUuidText(const std::string& uuid) {
  if (uuid.empty() || uuid.size() > kMaxUuidBytes) {
    return platform::Error("\"uuid\" is empty or longer than 128 bytes");
  }
  for (char ch : uuid) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return platform::Error("\"uuid\" holds a control character");
  }
  return platform::Error();
}

// Asking for unsigned numbers refuses negatives and fractions. The range is compared before the
// cast to int64_t, so a huge value cannot turn negative and slip under the limit.
platform::Result<HybridClock> clockOf(const json& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_unsigned() || !v[1].is_number_unsigned()) {
    return Fail<HybridClock>("\"clock\" is not [milliseconds, counter]");
  }
  const uint64_t ms = v[0].get<uint64_t>();
  const uint64_t counter = v[1].get<uint64_t>();
  if (ms > static_cast<uint64_t>(kMaxClockMs) ||
      counter > static_cast<uint64_t>(kMaxClockCounter)) {
    return Fail<HybridClock>("\"clock\" is out of range");
  }
  return {HybridClock{static_cast<int64_t>(ms), static_cast<int64_t>(counter)}, platform::Error()};
}

// Together the two loops demand exactly the given names, in any order. A name that occurs twice is
// one member after parsing and is not noticed here; in a log line the byte comparison of
// ParseChangeLine refuses it. `where` ends the message, as in " in \"entry\"".
platform::Error onlyMembers(const json& j, std::initializer_list<const char*> names,
                            const char* where) {
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* n : names) known = known || key == n;
    if (!known) return platform::Error(std::string("unknown member \"") + key + "\"" + where);
  }
  for (const char* n : names) {
    if (!j.contains(n)) return platform::Error(std::string("no \"") + n + "\"" + where);
  }
  return platform::Error();
}

// Checks the shape first, so that the at() calls find their members, then has EntryFromJson read
// the values and CheckedEntry judge them. The error of the first step that fails is returned with
// an empty part.
platform::Result<EntryPart> entryOf(const json& e) {
  using R = platform::Result<EntryPart>;
  if (!e.is_object()) return Fail<EntryPart>("\"entry\" is not an object");
  if (platform::Error err = onlyMembers(e, {"uuid", "start", "end", "seconds", "tags", "category"},
                                        " in \"entry\"")) {
    return R{EntryPart(), err};
  }
  if (!e.at("uuid").is_string()) return Fail<EntryPart>("\"uuid\" is not a string");
  if (!e.at("end").is_null() && !e.at("end").is_string()) {
    return Fail<EntryPart>("\"end\" is neither a timestamp nor null");
  }
  auto raw = EntryFromJson(e);
  if (!raw.ok()) return R{EntryPart(), raw.err};
  if (platform::Error err = checkUuidText(*raw.value.uuid)) return R{EntryPart(), err};
  if (raw.value.category == 0) {
    return Fail<EntryPart>("\"category\" is not current, recent or archive");
  }
  // kavo stops a timer in the second it started; kavo-import's check
  // refuses that, so an entry ending at its start is checked as one that
  // ends a second later, and kept as it is.
  RawEntry probe = raw.value;
  const bool endsAtStart =
      !probe.end.isZero() && probe.end.unixSeconds() == probe.start.unixSeconds();
  if (endsAtStart) probe.end = probe.end.add(platform::kSecond);
  auto checked = CheckedEntry(std::move(probe));
  if (!checked.ok()) return R{EntryPart(), checked.err};
  EntryPart part{checked.value.category, std::move(checked.value.entry)};
  // Undoes the added second: an entry from 12:00:00 to 12:00:00 was checked as ending at 12:00:01
  // and gets 12:00:00 back here, in its own zone and without a fraction.
  if (endsAtStart) {
    const platform::Time& end = raw.value.end;
    part.entry.SetEnd(platform::Time::FromUnix(end.unixSeconds(), 0, end.zone()));
  }
  return R{std::move(part), platform::Error()};
}

// A decimal number of at most 18 digits at `pos`, which moves past it.
std::optional<int64_t> number(std::string_view s, size_t& pos) {
  // Eighteen digits always fit in an int64_t, so the sum cannot overflow. A nineteenth digit stays
  // unread, and the caller's next take() then fails on it.
  const size_t begin = pos;
  int64_t v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - begin < 18) {
    v = v * 10 + (s[pos++] - '0');
  }
  if (pos == begin) return std::nullopt;
  return v;
}

// Moves `pos` only on a match, so it never passes the end of the text, where substr would throw.
bool take(std::string_view s, size_t& pos, std::string_view what) {
  if (s.substr(pos, what.size()) != what) return false;
  pos += what.size();
  return true;
}

}  // namespace

const EntryPart* Change::part() const {
  // A deletion has no entry and gives null. Content that fails to parse is not remembered as such,
  // so the next call tries it again. The pointer belongs to part_ and is valid only while a Change
  // holding that part lives and setPart does not replace it.
  if (!part_ && !deleted) {
    auto parsed = ParseEntryContent(content);
    if (parsed.ok()) setPart(std::move(parsed.value));
  }
  return part_.get();
}

platform::Result<EntryPart> ParseEntryContent(std::string_view content) {
  // With exceptions turned off, bad JSON comes back as a discarded value.
  json e = json::parse(content, nullptr, false);
  if (e.is_discarded()) return Fail<EntryPart>("not JSON");
  return entryOf(e);
}

// Each step must match at `pos` or the whole line is given up, which sends the caller to the full
// reader; a half-filled Change is never returned.
std::optional<Change> ReadCheckedLine(std::string_view line, std::string_view device) {
  Change c;
  size_t pos = 0;
  if (!take(line, pos, "{\"clock\":[")) return std::nullopt;
  auto ms = number(line, pos);
  if (!ms || !take(line, pos, ",")) return std::nullopt;
  auto counter = number(line, pos);
  if (!counter || *ms > kMaxClockMs || *counter > kMaxClockCounter) return std::nullopt;
  // The closing quote is part of the match: without it the device "ab" would also accept a line of
  // "abc".
  if (!take(line, pos, "],\"device\":\"") || !take(line, pos, device) || !take(line, pos, "\",")) {
    return std::nullopt;
  }
  c.clock = HybridClock{*ms, *counter};
  c.device = std::string(device);
  // A uuid with an escape in it is left to the full reader.
  auto uuidUpTo = [&](std::string_view end) -> bool {
    const size_t stop = line.find(end, pos);
    if (stop == std::string_view::npos) return false;
    const std::string_view uuid = line.substr(pos, stop - pos);
    if (uuid.empty() || uuid.find('\\') != std::string_view::npos) return false;
    c.uuid = std::string(uuid);
    pos = stop + end.size();
    return true;
  };
  if (take(line, pos, "\"uuid\":\"")) {
    // The end pattern takes in the closing brace, and nothing may follow it.
    if (!uuidUpTo("\",\"deleted\":true}") || pos != line.size()) return std::nullopt;
    c.deleted = true;
    return c;
  }
  if (!take(line, pos, "\"entry\":") || line.empty() || line.back() != '}') return std::nullopt;
  // Remembered before the uuid is read, because the content is the entry's whole object, opening
  // brace included.
  const size_t contentBegin = pos;
  if (!take(line, pos, "{\"uuid\":\"") || !uuidUpTo("\",\"start\":\"")) return std::nullopt;
  const size_t startEnd = line.find('"', pos);
  if (startEnd == std::string_view::npos) return std::nullopt;
  auto start = platform::ParseTimestamp(line.substr(pos, startEnd - pos));
  if (!start.ok()) return std::nullopt;
  c.startSecond = start.value.unixSeconds();
  // The last brace closes the line, not the entry, and is left off: from "entry":{...}} the
  // content is {...}.
  c.content = std::string(line.substr(contentBegin, line.size() - 1 - contentBegin));
  return c;
}

std::string EntryContent(const timeentries::TimeEntry& entry, int category) {
  std::string out;
  bool replaced = false;
  AppendEntryJson(out, entry, category, &replaced);
  return out;
}

// The device id and the content go in as they are, so the id must need no JSON escaping and the
// content must already be JSON. The uuid is escaped, and bytes that are not UTF-8 are replaced
// instead of making dump() throw.
std::string ChangeLine(const Change& c) {
  std::string line = "{\"clock\":[" + std::to_string(c.clock.ms) + "," +
                     std::to_string(c.clock.counter) + "],\"device\":\"" + c.device + "\",";
  if (c.deleted) {
    line += "\"uuid\":" + json(c.uuid).dump(-1, ' ', false, json::error_handler_t::replace) +
            ",\"deleted\":true}";
  } else {
    line += "\"entry\":" + c.content + "}";
  }
  return line;
}

platform::Result<Change> ParseChangeLine(std::string_view line, std::string_view device) {
  // Tested before parsing, so an overlong line costs no parse.
  if (line.size() > kMaxLineBytes) {
    return Fail<Change>("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
  }
  if (!IsUtf8(line)) return Fail<Change>("not UTF-8 text");
  json j = json::parse(line, nullptr, false);
  if (j.is_discarded()) return Fail<Change>("not JSON");
  if (!j.is_object()) return Fail<Change>("not a JSON object");
  Change c;
  // The presence of "deleted" picks the form, so a line with both "entry" and "deleted" fails as
  // having an unknown member.
  const bool isDeletion = j.contains("deleted");
  if (platform::Error err = isDeletion ? onlyMembers(j, {"clock", "device", "uuid", "deleted"}, "")
                                       : onlyMembers(j, {"clock", "device", "entry"}, "")) {
    return {Change(), err};
  }
  auto clock = clockOf(j.at("clock"));
  if (!clock.ok()) return {Change(), clock.err};
  c.clock = clock.value;
  const json& dev = j.at("device");
  if (!dev.is_string() || dev.get_ref<const std::string&>() != device) {
    return Fail<Change>("\"device\" is not the id this log is named by");
  }
  c.device = std::string(device);
  if (isDeletion) {
    if (!j.at("deleted").is_boolean() || !j.at("deleted").get<bool>()) {
      return Fail<Change>("\"deleted\" is not true");
    }
    if (!j.at("uuid").is_string()) return Fail<Change>("\"uuid\" is not a string");
    c.uuid = j.at("uuid").get<std::string>();
    if (platform::Error err = checkUuidText(c.uuid)) return {Change(), err};
    c.deleted = true;
    if (ChangeLine(c) != line) return Fail<Change>("not written the way kavo-sync writes a change");
    return {std::move(c), platform::Error()};
  }
  auto part = entryOf(j.at("entry"));
  if (!part.ok()) return {Change(), part.err};
  c.uuid = part.value.entry.GetUUID();
  // Made from the checked entry, not cut out of the line, so the comparison below covers the
  // entry's text as well.
  c.content = EntryContent(part.value.entry, part.value.category);
  c.startSecond = part.value.entry.GetStart().unixSeconds();
  c.setPart(std::move(part.value));
  // Valid JSON in another spelling ends here: a blank after a colon, members in another order, a
  // needless escape. Equal entries thus have equal texts.
  if (ChangeLine(c) != line) return Fail<Change>("not written the way kavo-sync writes a change");
  return {std::move(c), platform::Error()};
}

}  // namespace kavo::tools::sync
