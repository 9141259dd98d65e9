/*
 * Reads what it can from one opened database file and reports what it cannot. All reading happens
 * in one transaction: first the structure checks, then a walk that gathers raw keys and values by
 * category and entry bucket. Only after the walk are these decoded into entries or problems,
 * because the fields, tags and damage of one entry arrive in separate calls. A structural fault is
 * recorded but does not stop the walk, so a damaged file still yields its readable entries.
 */
#include "tools/common/file_report.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/timestamp.h"
#include "store/kv/check.h"
#include "store/kv/readable_walk.h"
#include "store/kv/tx.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"

namespace kavo::tools {
namespace {

using timeentries::TypeToString;

// An entry bucket as far as the walk got.
struct Partial {
  std::map<std::string, std::string> fields;  // uuid, start, end
  std::map<std::string, std::string> tags;    // key -> tag
  // The first damage met anywhere inside the entry's bucket. It makes Decode refuse the entry even
  // when its fields were all found.
  std::optional<std::string> damage;
};

// Why kavo cannot show the entry, or none and the entry.
std::optional<std::string> Decode(const std::string& name, Partial& p, ReadEntry* out) {
  if (p.damage) return "cannot be read: " + *p.damage;
  auto time = [&](const char* key, platform::Time* t) -> std::optional<std::string> {
    auto it = p.fields.find(key);
    if (it == p.fields.end()) return std::string(key) + " is missing";
    auto parsed = platform::ParseTimestamp(it->second);
    if (!parsed.ok()) return std::string(key) + " is not timestamp text: \"" + it->second + "\"";
    *t = parsed.value;
    return std::nullopt;
  };
  platform::Time start, end;
  if (auto bad = time(timeentries::kStartKey, &start)) return bad;
  if (auto bad = time(timeentries::kEndKey, &end)) return bad;
  // The lookup gives an empty text for a missing key, so a missing uuid and an empty one meet the
  // same check below.
  const std::string uuid = p.fields[timeentries::kUUIDKey];
  // Set only once both times have been parsed. ReadFileReport tells by a non-empty bucket that the
  // entry can be used although a message is returned.
  out->bucket = name;
  out->entry = timeentries::TimeEntry(
      uuid, start, end, std::make_shared<timeentries::TagCollection>(TagsInOrder(p.tags)));
  // kavo lists such an entry, but can neither stop, change nor archive it.
  if (uuid.empty()) return std::string("has no uuid");
  return std::nullopt;
}

}  // namespace

std::vector<std::string> TagsInOrder(const std::map<std::string, std::string>& tags) {
  std::vector<std::pair<std::string, std::string>> list(tags.begin(), tags.end());
  auto number = [](const std::string& k) {
    // Nine digits at most keep the number within a 32-bit long; a longer key counts as no number.
    if (k.empty() || k.size() > 9 || k.find_first_not_of("0123456789") != std::string::npos) {
      return long{-1};
    }
    return std::strtol(k.c_str(), nullptr, 10);
  };
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    const long x = number(a.first), y = number(b.first);
    // Keys 0, 1, 10, 2, x come out as 0, 1, 2, 10, x. Keys that are no number all have -1 and
    // compare equal, so the stable sort leaves them in the map's byte order.
    if ((x < 0) != (y < 0)) return y < 0;
    return x < y;
  });
  std::vector<std::string> out;
  for (auto& [key, tag] : list) out.push_back(std::move(tag));
  return out;
}

std::string ProblemPlace(const Problem& p) {
  std::string out = p.category == 0 ? "top-level buckets" : TypeToString(p.category);
  if (!p.bucket.empty()) return out + " " + p.bucket;
  // This must come before the plain range, which also has both ends set. Here the last name
  // belongs to the range, hence "to" and not "up to".
  if (p.bounds_found && p.from && p.to) {
    return out + " from " + *p.from + " to " + *p.to + " (the names found on unreachable pages)";
  }
  if (p.from && p.to) return out + " from " + *p.from + " up to " + *p.to;
  if (p.from) return out + " from " + *p.from + " on";
  if (p.to) return out + " up to " + *p.to;
  return out;
}

FileReport UnopenedReport(const DatabaseFile& file, const platform::Error& why) {
  FileReport r;
  r.path = file.path;
  r.categories = file.categories;
  r.open_error = why.message();
  return r;
}

FileReport ReadFileReport(store::kv::CheckedOpen& opened, const DatabaseFile& file,
                          bool structure_check) {
  store::kv::DB& db = *opened.db;
  FileReport r;
  r.path = file.path;
  r.categories = file.categories;
  auto began = db.Begin(false);
  if (!began.ok()) {
    r.open_error = began.err.message();
    return r;
  }
  store::kv::Tx& tx = *began.value;
  // Each check runs only if those before it passed, so structure ends up with the first fault:
  // meta pages, then the freelist error from opening, then the full check.
  platform::Error structure = structure_check ? store::kv::CheckMetaPages(tx) : platform::Error();
  if (structure.ok() && opened.freelist_error) structure = *opened.freelist_error;
  store::kv::CheckStats stats;
  if (structure.ok() && structure_check) structure = store::kv::CheckConsistency(tx, &stats);
  if (!structure.ok()) r.structure_error = structure.message();
  if (structure.ok() && structure_check) r.pages = stats;

  std::map<std::string, int> wanted;
  for (int c : file.categories) wanted[TypeToString(c)] = c;
  std::map<int, std::map<std::string, Partial>> found;  // category -> name -> entry
  std::map<int, bool> present;
  auto category = [&](const std::vector<std::string>& path) {
    // The top level gives 0, and so does a bucket that is not among the file's categories. A
    // caller that must tell them apart looks at path.empty() itself.
    auto it = path.empty() ? wanted.end() : wanted.find(path[0]);
    return it == wanted.end() ? 0 : it->second;
  };
  store::kv::ReadableVisitor v;
  v.bucket = [&](const std::vector<std::string>& path, std::string_view name) {
    if (path.empty()) {
      if (auto it = wanted.find(std::string(name)); it != wanted.end()) present[it->second] = true;
    } else if (path.size() == 1) {
      // The lookup creates the Partial at once, so an entry bucket with nothing in it is still
      // reported instead of vanishing.
      if (int c = category(path)) found[c][std::string(name)];
    }
  };
  v.value = [&](const std::vector<std::string>& path, std::string_view key,
                std::string_view value) {
    const int c = category(path);
    // path names the buckets above the key: the category, the entry, then possibly the tag bucket.
    // Two names therefore mean a field of the entry and three a tag; anything else is passed over.
    if (c == 0 || path.size() < 2) return;
    Partial& p = found[c][path[1]];
    if (path.size() == 2) {
      p.fields[std::string(key)] = std::string(value);
    } else if (path.size() == 3 && path[2] == timeentries::kTagsBucket) {
      p.tags[std::string(key)] = std::string(value);
    }
  };
  v.damage = [&](const std::vector<std::string>& path, const std::optional<std::string>& from,
                 const std::optional<std::string>& to, const platform::Error& why) {
    const int c = category(path);
    if (path.empty() || c == 0) {
      // Top-level buckets (or one kavo does not use) that cannot be read.
      if (!path.empty()) return;
      r.problems.push_back(Problem{0, {}, from, to, "cannot be read: " + why.message()});
      return;
    }
    if (path.size() == 1) {
      r.problems.push_back(Problem{c, {}, from, to, "cannot be read: " + why.message()});
      return;
    }
    // Below the category the entry's name is known, so the damage belongs to that entry and the
    // key range is not needed. Damage to its tags counts as well.
    Partial& p = found[c][path[1]];
    if (!p.damage) p.damage = why.message();
  };
  (void)store::kv::WalkReadable(tx, v);
  // The walk's keys and values were copied into strings, so the transaction can end before they
  // are decoded.
  tx.Rollback();

  bool top_damaged = false;
  for (const Problem& p : r.problems) top_damaged |= p.category == 0;
  for (int c : file.categories) {
    // When part of the top level could not be read, the bucket may lie in that part, so it is not
    // called missing.
    if (!present[c] && !top_damaged) {
      r.problems.push_back(Problem{c, {}, {}, {}, "bucket " + TypeToString(c) + " is missing"});
    }
    auto& names = found[c];
    // The map holds names in ascending order; going backwards gives the descending order of the
    // report.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      ReadEntry e;
      e.category = c;
      if (auto bad = Decode(it->first, it->second, &e)) {
        // An entry without a uuid goes into both lists, marked readable among the problems. One
        // whose times or pages failed is a problem only.
        r.problems.push_back(Problem{c, it->first, {}, {}, *bad, !e.bucket.empty()});
        if (e.bucket.empty()) continue;  // not readable at all
      }
      r.entries.push_back(std::move(e));
    }
  }
  return r;
}

}  // namespace kavo::tools
