/*
 * Turns already parsed JSON into import records, one element at a time. DetectImportFormat judges
 * the format by the first element alone, and TimewarriorRecord or WatsonFrame then converts a
 * single element to a RawEntry. A failure comes back as a Result whose error text names the member
 * or item at fault. These functions keep no state between calls, so one bad record does not affect
 * the next.
 */
#include "tools/import/import_formats.h"

#include <cctype>
#include <utility>

#include "platform/timestamp.h"
#include "tools/common/compact_time.h"
#include "tools/common/entry_json.h"

namespace kavo::tools {

using nlohmann::json;

std::optional<ImportFormat> ImportFormatNamed(const std::string& name) {
  if (name == "json") return ImportFormat::kKavo;
  if (name == "timewarrior") return ImportFormat::kTimewarrior;
  if (name == "watson") return ImportFormat::kWatson;
  return std::nullopt;
}

std::string ImportFormatNames() { return "json, timewarrior, watson"; }

platform::Result<ImportFormat> DetectImportFormat(const json& doc) {
  if (!doc.is_array()) {
    return platform::Fail<ImportFormat>("not a list of entries (a JSON array)");
  }
  // This test must come before front(), which is undefined on an empty array.
  if (doc.empty()) return {ImportFormat::kKavo, platform::Error()};
  const json& first = doc.front();
  if (first.is_array()) return {ImportFormat::kWatson, platform::Error()};
  // The order of the tests matters: at() throws on a missing key, and get_ref() throws when the
  // value is not a string.
  if (first.is_object() && first.contains("start") && first.at("start").is_string()) {
    const std::string& start = first.at("start").get_ref<const std::string&>();
    // The timestamp form is tried first, so a text that both parsers accept counts as kavo's.
    if (platform::ParseTimestamp(start).ok()) return {ImportFormat::kKavo, platform::Error()};
    if (ParseCompactUtc(start).ok()) return {ImportFormat::kTimewarrior, platform::Error()};
  }
  return platform::Fail<ImportFormat>(
      "cannot tell the format from record 1; name it with --format");
}

namespace {

// The caller must have checked that j is an object holding the member, because at() throws
// otherwise. The parser's message is joined on after "is", so it has to read as the end of that
// sentence.
platform::Result<platform::Time> compactMember(const json& j, const char* name) {
  const json& v = j.at(name);
  if (!v.is_string()) {
    return platform::Fail<platform::Time>(std::string("\"") + name + "\" is not a string");
  }
  auto t = ParseCompactUtc(v.get_ref<const std::string&>());
  if (!t.ok())
    return platform::Fail<platform::Time>(std::string("\"") + name + "\" is " + t.err.message());
  return t;
}

// Unix seconds far beyond any date a timestamp text can hold are refused
// here, before they reach the calendar arithmetic.
constexpr int64_t kUnixLimit = 400'000'000'000;

platform::Result<platform::Time> unixItem(const json& v, const char* what) {
  const auto bad = [&](const char* why) {
    return platform::Fail<platform::Time>(std::string(what) + " is " + why);
  };
  if (!v.is_number_integer()) return bad("not a whole number");
  // The unsigned test comes before the conversion to int64_t. A value such as 18446744073709551615
  // would become -1 there and pass the range test below.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(kUnixLimit)) {
    return bad("out of range");
  }
  const int64_t seconds = v.get<int64_t>();
  if (seconds > kUnixLimit || seconds < -kUnixLimit) return bad("out of range");
  // A count of Unix seconds carries no offset, so the local zone is used.
  return {platform::Time::FromUnix(seconds, 0, platform::Zone::Local()), platform::Error()};
}

// Watson's ids are 32 hexadecimal digits, a uuid without its hyphens; kept
// as the entry's uuid, so the frame stays recognisable.
std::optional<std::string> uuidFromHex(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& hex = v.get_ref<const std::string&>();
  if (hex.size() != 32) return std::nullopt;
  std::string uuid;
  // A hyphen goes in before digits 8, 12, 16 and 20, counted from 0, which gives groups of 8, 4,
  // 4, 4 and 12. Letters are lowered, so ids differing only in case give the same uuid.
  for (size_t i = 0; i < hex.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return std::nullopt;
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    uuid += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
  }
  return uuid;
}

}  // namespace

platform::Result<RawEntry> TimewarriorRecord(const json& j) {
  if (!j.is_object()) return platform::Fail<RawEntry>("not an object");
  if (!j.contains("start")) return platform::Fail<RawEntry>("no \"start\"");
  RawEntry raw;
  auto start = compactMember(j, "start");
  if (!start.ok()) return {RawEntry(), start.err};
  raw.start = start.value;
  // A missing "end" is no error: raw.end then keeps its default.
  if (j.contains("end")) {
    auto end = compactMember(j, "end");
    if (!end.ok()) return {RawEntry(), end.err};
    raw.end = end.value;
  }
  if (j.contains("tags")) {
    auto tags = TagsFromJson(j.at("tags"), "tags");
    if (!tags.ok()) return {RawEntry(), tags.err};
    raw.tags = std::move(tags.value);
  }
  return {std::move(raw), platform::Error()};
}

platform::Result<RawEntry> WatsonFrame(const json& j) {
  // Five items are enough, since updated_at, the sixth, is not read.
  if (!j.is_array() || j.size() < 5) {
    return platform::Fail<RawEntry>(
        "not a frame (a list of start, stop, project, id, tags, updated_at)");
  }
  RawEntry raw;
  auto start = unixItem(j[0], "the start (item 1)");
  if (!start.ok()) return {RawEntry(), start.err};
  auto stop = unixItem(j[1], "the stop (item 2)");
  if (!stop.ok()) return {RawEntry(), stop.err};
  raw.start = start.value;
  raw.end = stop.value;
  if (!j[2].is_string()) return platform::Fail<RawEntry>("the project (item 3) is not a string");
  auto tags = TagsFromJson(j[4], "the tags (item 5)");
  if (!tags.ok()) {
    return platform::Fail<RawEntry>("the tags (item 5) are not a list of strings");
  }
  raw.tags.reserve(tags.value.size() + 1);
  // The project becomes the first tag: project "web" with tags ["css", "home"] gives web, css,
  // home.
  raw.tags.push_back(j[2].get<std::string>());
  for (std::string& tag : tags.value) raw.tags.push_back(std::move(tag));
  // An id of another shape does not fail the frame; it only leaves the uuid unset.
  raw.uuid = uuidFromHex(j[3]);
  // A frame always has a stop; one equal to zero would read as running.
  if (raw.end.isZero()) return platform::Fail<RawEntry>("the stop (item 2) is out of range");
  return {std::move(raw), platform::Error()};
}

}  // namespace kavo::tools
