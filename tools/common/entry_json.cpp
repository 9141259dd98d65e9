/*
 * Turns time entries into kavo's JSON form and back. There are two ways out: one builds a JSON
 * object, the other appends the same text straight to a string and falls back to the first when
 * the uuid or a tag is not UTF-8. A change to the members, their order or their escaping therefore
 * has to be made in both. Reading goes member by member and returns at the first error. It checks
 * JSON types, timestamp text and category names, and leaves rules between members, such as an end
 * before the start, to CheckedEntry.
 */
#include "tools/common/entry_json.h"

#include <string>
#include <string_view>

#include "platform/timestamp.h"
#include "timeentries/model.h"
#include "tools/common/json_text.h"
#include "tools/common/terminal_text.h"
#include "tools/common/utf8.h"

namespace kavo::tools {
namespace {

// Whole seconds from start to end, as the timestamps hold them.
int64_t entrySeconds(const timeentries::TimeEntry& e) {
  // Both callers ask only for entries that are not running, since a running one has no end to
  // subtract from.
  return e.GetEnd().sub(e.GetStart()).nanoseconds() / platform::kSecond.nanoseconds();
}

}  // namespace

nlohmann::ordered_json EntryToJson(const timeentries::TimeEntry& e, int category) {
  // ordered_json keeps members in the order they are assigned, so these lines fix the order in the
  // text, which AppendEntryJson repeats by hand.
  nlohmann::ordered_json j;
  j["uuid"] = e.GetUUID();
  j["start"] = platform::FormatTimestamp(e.GetStart());
  j["end"] = e.IsRunning() ? nlohmann::ordered_json(nullptr)
                           : nlohmann::ordered_json(platform::FormatTimestamp(e.GetEnd()));
  j["seconds"] =
      e.IsRunning() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entrySeconds(e));
  j["tags"] = e.GetTags()->List();
  j["category"] = timeentries::TypeToString(category);
  return j;
}

namespace {

// A JSON string as the library writes it: quotes and backslashes escaped,
// control characters as \b \f \n \r \t or \u00xx, everything else as is.
void appendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // char may be signed: a byte such as 0xC3 would then be negative, count as less than 0x20 and
    // be escaped. As unsigned it is 195 and is copied as part of its UTF-8 sequence.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

void AppendEntryJson(std::string& out, const timeentries::TimeEntry& e, int category,
                     bool* replaced) {
  const std::vector<std::string>& tags = e.GetTags()->List();
  // The uuid and the tags are the texts taken from the entry as they are, so they decide whether
  // the fallback is needed. This is settled before anything is appended, or the fallback's object
  // would follow half of another one.
  bool utf8 = IsUtf8(e.GetUUID());
  for (const std::string& tag : tags) utf8 = utf8 && IsUtf8(tag);
  if (!utf8) {
    // The library's own replacement, so both ways give the same text.
    out += JsonText(EntryToJson(e, category), replaced);
    return;
  }
  *replaced = false;
  out += "{\"uuid\":";
  appendQuoted(out, e.GetUUID());
  out += ",\"start\":\"" + platform::FormatTimestamp(e.GetStart()) + "\",\"end\":";
  out += e.IsRunning() ? "null" : "\"" + platform::FormatTimestamp(e.GetEnd()) + "\"";
  out += ",\"seconds\":";
  out += e.IsRunning() ? "null" : std::to_string(entrySeconds(e));
  out += ",\"tags\":[";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ',';
    appendQuoted(out, tags[i]);
  }
  out += "],\"category\":\"" + timeentries::TypeToString(category) + "\"}";
}

namespace {

using nlohmann::json;
using platform::Time;

platform::Result<Time> timestampMember(const json& j, const char* name) {
  // at throws when the member is missing, so callers ask contains first.
  const json& v = j.at(name);
  const std::string quoted = std::string("\"") + name + "\"";
  if (!v.is_string()) return platform::Fail<Time>(quoted + " is not a string");
  const std::string& text = v.get_ref<const std::string&>();
  auto t = platform::ParseTimestamp(text);
  if (!t.ok()) {
    return platform::Fail<Time>(
        quoted + " is not a timestamp (YYYY-MM-DDThh:mm:ssZoff): " + QuoteForTerminal(text));
  }
  return t;
}

// 0 stands for a name that is none of the three. The comparison is exact, so "Recent" is not
// found.
int categoryNamed(const std::string& name) {
  for (int c : {timeentries::TypeCurrent, timeentries::TypeRecent, timeentries::TypeArchive}) {
    if (timeentries::TypeToString(c) == name) return c;
  }
  return 0;
}

}  // namespace

platform::Result<RawEntry> EntryFromJson(const json& j) {
  if (!j.is_object()) return platform::Fail<RawEntry>("not an object");
  RawEntry raw;
  if (!j.contains("start")) return platform::Fail<RawEntry>("no \"start\"");
  auto start = timestampMember(j, "start");
  if (!start.ok()) return {RawEntry(), start.err};
  raw.start = start.value;
  // A missing end and a null one both leave raw.end at the zero time, which means running.
  if (j.contains("end") && !j.at("end").is_null()) {
    auto end = timestampMember(j, "end");
    if (!end.ok()) return {RawEntry(), end.err};
    raw.end = end.value;
  }
  // Unlike "end", a null is refused here. A missing uuid stays unset, and CheckedEntry then makes
  // a fresh one.
  if (j.contains("uuid")) {
    if (!j.at("uuid").is_string()) return platform::Fail<RawEntry>("\"uuid\" is not a string");
    raw.uuid = j.at("uuid").get<std::string>();
  }
  if (j.contains("tags")) {
    auto tags = TagsFromJson(j.at("tags"), "tags");
    if (!tags.ok()) return {RawEntry(), tags.err};
    raw.tags = std::move(tags.value);
  }
  // A category left out stays 0, for CheckedEntry to choose. One that is present but unknown also
  // becomes 0 and is refused, so the two cases must be kept apart by contains.
  if (j.contains("category")) {
    const json& c = j.at("category");
    raw.category = c.is_string() ? categoryNamed(c.get<std::string>()) : 0;
    if (raw.category == 0) {
      return platform::Fail<RawEntry>("\"category\" is not current, recent or archive");
    }
  }
  return {std::move(raw), platform::Error()};
}

platform::Result<std::vector<std::string>> TagsFromJson(const json& v, const char* name) {
  std::vector<std::string> tags;
  const auto bad = [&] {
    return platform::Fail<std::vector<std::string>>(std::string("\"") + name +
                                                    "\" is not a list of strings");
  };
  if (!v.is_array()) return bad();
  tags.reserve(v.size());
  // One element of another type, such as the 2 in ["a",2], refuses the whole list.
  for (const json& tag : v) {
    if (!tag.is_string()) return bad();
    tags.push_back(tag.get<std::string>());
  }
  return {std::move(tags), platform::Error()};
}

}  // namespace kavo::tools
