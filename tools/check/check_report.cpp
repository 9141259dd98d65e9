/*
 * Turns what was read from each file into a CheckReport and renders it as text or JSON.
 * BuildReport takes over the file reports and looks across them for shared uuids. The counting
 * methods store nothing and sum over the files at each call, and both renderings draw their totals
 * from them, so the two agree. ToJson keeps texts as they are, leaving bytes that are not UTF-8 to
 * the code that serialises the object.
 */
#include "tools/check/check_report.h"

#include <map>

#include "timeentries/model.h"
#include "tools/common/terminal_text.h"

namespace kavo::tools::check {
namespace {

using timeentries::TypeToString;

std::string Place(const EntryPlace& p) {
  return TypeToString(p.category) + " " + p.bucket + " (" + p.file + ")";
}

nlohmann::ordered_json Optional(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}

// Zero takes the singular, as in "no problem", so `one` serves both 0 and 1; 9842 gives "9,842
// problems".
std::string Counted(size_t n, const char* one, const char* many) {
  if (n == 0) return std::string("no ") + one;
  return Grouped(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes before a digit when the digits left, itself included, number a multiple of
    // three: in 9842 that holds at i = 1, with three left. Without i > 0, 842 would start with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Counts what the trees reach; entries from unreached pages are kept in a list of their own and
// counted by unreached().
size_t CheckReport::readable() const {
  size_t n = 0;
  for (const FileReport& f : files) n += f.entries.size();
  return n;
}

// This count does not enter ok(): that looks at problems, doubled uuids and damaged files.
size_t CheckReport::unreached() const {
  size_t n = 0;
  for (const FileReport& f : files) n += f.unreached.size();
  return n;
}

size_t CheckReport::problems() const {
  size_t n = 0;
  for (const FileReport& f : files) n += f.problems.size();
  return n;
}

size_t CheckReport::damaged_files() const {
  size_t n = 0;
  // A file with both errors set still counts once.
  for (const FileReport& f : files) n += (f.open_error || f.structure_error) ? 1u : 0u;
  return n;
}

CheckReport BuildReport(std::vector<FileReport> files) {
  CheckReport r;
  r.files = std::move(files);
  std::map<std::string, std::vector<EntryPlace>> by_uuid;
  std::vector<std::string> order;
  // Only entries the trees reach are compared, so a copy on an unreached page doubles nothing.
  for (const FileReport& f : r.files) {
    for (const ReadEntry& e : f.entries) {
      const std::string& uuid = e.entry.GetUUID();
      // Without this, all entries lacking a uuid would be reported as sharing one.
      if (uuid.empty()) continue;
      auto& places = by_uuid[uuid];
      // One place already known means this entry is the second, so the uuid joins `order` just
      // once: a third holder finds two places and only adds its own. The order is that in which
      // doublings were found, where the map alone would give sorted uuids.
      if (places.size() == 1) order.push_back(uuid);
      places.push_back(EntryPlace{f.path, e.category, e.bucket});
    }
  }
  for (const std::string& uuid : order) r.doubled.push_back(DoubledUUID{uuid, by_uuid[uuid]});
  return r;
}

std::string FreePagesAdvice(const FileReport& file) {
  if (!file.pages) return "";
  const store::kv::CheckStats& s = *file.pages;
  // Unsigned, so this relies on free_pages never exceeding pages.
  const uint64_t used = s.pages - s.free_pages;
  // Both conditions must hold for advice: 102,020 free beside 9 used with a 200-page list passes,
  // while 30 free beside 9 with a one-page list gives the empty string.
  if (s.free_pages <= used || s.freelist_pages <= 1) return "";
  return file.path + ": " + Grouped(s.free_pages) + " free pages beside " + Grouped(used) +
         " in use: every kavo command writes their list (" + Grouped(s.freelist_pages) +
         " pages, " + Grouped(s.freelist_pages * s.page_size) +
         " bytes) at each of its three start-up commits; kavo-check --compact removes them\n";
}

void WriteText(const CheckReport& report, std::ostream& out) {
  // Names, keys and values come from damaged files: quoted cut short, and
  // nothing in them may steer the terminal.
  const auto quoted = [](const std::string& s) { return QuoteForTerminal(s); };
  for (const FileReport& f : report.files) {
    const std::string path = EscapeForTerminal(f.path);
    if (f.open_error) out << path << ": cannot be opened: " << quoted(*f.open_error) << "\n";
    if (f.structure_error) out << path << ": " << quoted(*f.structure_error) << "\n";
    for (const Problem& p : f.problems) {
      out << path << ": " << quoted(ProblemPlace(p)) << ": " << quoted(p.what) << "\n";
    }
    if (!f.unreached.empty()) {
      out << path << ": " << Counted(f.unreached.size(), "entry", "entries")
          << " found on pages no tree reaches; kavo-check --salvage recovers them\n";
    }
  }
  // A loop of its own, so that advice follows the faults of all files.
  for (const FileReport& f : report.files) out << FreePagesAdvice(f);
  for (const DoubledUUID& d : report.doubled) {
    // Starts at 1 because each further place is paired with the first: three holders give two
    // lines.
    for (size_t i = 1; i < d.places.size(); i++) {
      out << "uuid " << quoted(d.uuid) << " is held by " << quoted(Place(d.places[0])) << " and by "
          << quoted(Place(d.places[i])) << "\n";
    }
  }
  out << "Checked " << Counted(report.files.size(), "file", "files") << ": "
      << Counted(report.readable(), "entry readable", "entries readable") << ", "
      << Counted(report.problems(), "problem", "problems") << ", "
      << Counted(report.doubled.size(), "uuid held twice", "uuids held twice") << ", "
      << Counted(report.damaged_files(), "file damaged", "files damaged") << "\n";
}

// Problems of all files share one flat array, each naming its file. Absent values are written as
// null rather than left out, so a reader finds the same keys in every object.
nlohmann::ordered_json ToJson(const CheckReport& report) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (const FileReport& f : report.files) {
    nlohmann::ordered_json categories = nlohmann::ordered_json::array();
    for (int c : f.categories) categories.push_back(TypeToString(c));
    files.push_back({{"path", f.path},
                     {"categories", categories},
                     {"open_error", Optional(f.open_error)},
                     {"structure_error", Optional(f.structure_error)},
                     {"entries", f.entries.size()},
                     {"unreached_entries", f.unreached.size()}});
    for (const Problem& p : f.problems) {
      // Category 0 and an empty bucket mean that none is known and become null. "bounds" is
      // written even when "from" and "to" are null.
      problems.push_back({{"file", f.path},
                          {"category", p.category ? nlohmann::ordered_json(TypeToString(p.category))
                                                  : nlohmann::ordered_json(nullptr)},
                          {"bucket", p.bucket.empty() ? nlohmann::ordered_json(nullptr)
                                                      : nlohmann::ordered_json(p.bucket)},
                          {"from", Optional(p.from)},
                          {"to", Optional(p.to)},
                          {"bounds", p.bounds_found ? "found on unreachable pages, both included"
                                                    : "from the tree, to excluded"},
                          {"problem", p.what}});
    }
  }
  nlohmann::ordered_json doubled = nlohmann::ordered_json::array();
  for (const DoubledUUID& d : report.doubled) {
    nlohmann::ordered_json places = nlohmann::ordered_json::array();
    for (const EntryPlace& p : d.places) {
      places.push_back(
          {{"file", p.file}, {"category", TypeToString(p.category)}, {"bucket", p.bucket}});
    }
    doubled.push_back({{"uuid", d.uuid}, {"entries", places}});
  }
  // ordered_json keeps the order of insertion, so "ok" comes first and the summary last.
  nlohmann::ordered_json j;
  j["ok"] = report.ok();
  j["files"] = files;
  j["problems"] = problems;
  j["doubled_uuids"] = doubled;
  j["summary"] = {
      {"files", report.files.size()},           {"readable", report.readable()},
      {"unreached", report.unreached()},        {"problems", report.problems()},
      {"doubled_uuids", report.doubled.size()}, {"damaged_files", report.damaged_files()}};
  return j;
}

}  // namespace kavo::tools::check
