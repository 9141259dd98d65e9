/*
 * Recovers time entries that the walk through a damaged file's tree did not reach, by looking at
 * its leaf pages one by one. Each leaf is turned into candidate entries, and those whose uuid or
 * start is already known are dropped. The rest are sorted into report.unreached and then used to
 * narrow the problems whose range has an open end. The report's entries, categories and problems
 * must be filled in beforehand, since all three are read here.
 */
#include "tools/check/page_salvage.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/timestamp.h"
#include "store/kv/page_scan.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"

namespace kavo::tools::check {
namespace {

using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

// The entry an entry bucket's elements hold (uuid, start, end and, unless
// it has none, the tags bucket): `each` calls its argument for every
// element. False when they make no whole entry.
using Elements =
    std::function<void(const std::function<void(std::string_view, std::string_view, uint32_t)>&)>;

// Writes to `out` only on success, and leaves the category to the caller. Start and end must both
// be present and parse, for a running entry too; a missing uuid is accepted and becomes an empty
// string.
bool EntryOf(store::kv::PageScan& scan, const Elements& each, ReadEntry* out) {
  std::map<std::string, std::string> fields;
  std::optional<std::string> tags_value;
  each([&](std::string_view key, std::string_view value, uint32_t flags) {
    if (!(flags & store::kv::kBucketElement)) {
      fields[std::string(key)] = std::string(value);
    } else if (key == timeentries::kTagsBucket) {
      tags_value = std::string(value);
    }
  });
  if (!fields.count(timeentries::kStartKey) || !fields.count(timeentries::kEndKey)) return false;
  auto start = platform::ParseTimestamp(fields[timeentries::kStartKey]);
  auto end = platform::ParseTimestamp(fields[timeentries::kEndKey]);
  if (!start.ok() || !end.ok()) return false;
  std::map<std::string, std::string> tags;
  // A tags bucket that cannot be read rejects the whole entry, so it is not passed on as one
  // without tags.
  if (tags_value && !scan.ForEachInBucket(*tags_value, [&](std::string_view key,
                                                           std::string_view value, uint32_t flags) {
        if (!(flags & store::kv::kBucketElement)) tags[std::string(key)] = std::string(value);
      })) {
    return false;
  }
  // The elements do not include the name of the bucket they are in, so the stored start text
  // serves as the name.
  out->bucket = fields[timeentries::kStartKey];
  out->entry =
      timeentries::TimeEntry(fields[timeentries::kUUIDKey], start.value, end.value,
                             std::make_shared<timeentries::TagCollection>(TagsInOrder(tags)));
  return true;
}

// The entries a leaf holds: itself an entry bucket's page, or a category's
// leaf with entries kept inline in it (those without tags).
std::vector<ReadEntry> EntriesOnLeaf(store::kv::PageScan& scan, const store::kv::NodeView& leaf) {
  std::vector<ReadEntry> found;
  ReadEntry e;
  const Elements own = [&](const auto& fn) {
    for (size_t i = 0; i < leaf.count(); i++) fn(leaf.key(i), leaf.value(i), leaf.flags(i));
  };
  // The leaf is tried as a single entry first; if it is one, its elements are fields and there is
  // nothing further to look for.
  if (EntryOf(scan, own, &e)) {
    found.push_back(std::move(e));
    return found;
  }
  for (size_t i = 0; i < leaf.count(); i++) {
    const std::string_view value = leaf.value(i);
    // The size is tested before the root page id is read from the header, so a short value is not
    // read past its end. Root 0 marks an inline bucket: of three elements with roots 0, 17 and 0,
    // the first and third are read here.
    if (!(leaf.flags(i) & store::kv::kBucketElement) ||
        value.size() < store::kv::kBucketHeaderSize || store::kv::GetU64(value.data()) != 0) {
      continue;  // an entry with a page of its own is found on that page
    }
    const Elements inlined = [&](const auto& fn) { (void)scan.ForEachInBucket(value, fn); };
    if (EntryOf(scan, inlined, &e)) found.push_back(std::move(e));
  }
  return found;
}

}  // namespace

void AddUnreachedEntries(store::kv::CheckedOpen& opened, FileReport& report) {
  std::set<std::string> uuids, starts;
  for (const ReadEntry& e : report.entries) {
    if (!e.entry.GetUUID().empty()) uuids.insert(e.entry.GetUUID());
    starts.insert(e.bucket);
  }
  const bool holds_recent =
      std::count(report.categories.begin(), report.categories.end(), TypeRecent) > 0;
  store::kv::PageScan scan(*opened.db);
  (void)scan.ForEachLeaf([&](store::kv::pgid_t, const store::kv::NodeView& leaf) {
    for (ReadEntry& e : EntriesOnLeaf(scan, leaf)) {
      const std::string& uuid = e.entry.GetUUID();
      // One match is enough to drop a candidate. Kept entries join both sets, so of several
      // leftover copies the first one scanned stays. An empty uuid is not compared, or entries
      // without one would shut each other out.
      if ((!uuid.empty() && uuids.count(uuid)) || starts.count(e.bucket)) continue;
      if (!uuid.empty()) uuids.insert(uuid);
      starts.insert(e.bucket);
      e.category = e.entry.IsRunning() ? TypeCurrent : holds_recent ? TypeRecent : TypeArchive;
      report.unreached.push_back(std::move(e));
    }
  });
  std::stable_sort(report.unreached.begin(), report.unreached.end(),
                   [](const ReadEntry& a, const ReadEntry& b) {
                     if (a.category != b.category) return a.category < b.category;
                     return a.bucket > b.bucket;
                   });
  for (Problem& p : report.problems) {
    // Skips problems without a category, those about one named bucket and those already bounded on
    // both sides.
    if (p.category == 0 || !p.bucket.empty() || (p.from && p.to)) continue;
    std::optional<std::string> least, greatest;
    for (const ReadEntry& e : report.unreached) {
      if (e.category != p.category) continue;
      // Existing bounds include `from` and exclude `to`. With `to` = "m" and the names "c", "k"
      // and "p" found, "p" is left out, `from` becomes "c" and `to` stays "m".
      if ((p.from && e.bucket < *p.from) || (p.to && e.bucket >= *p.to)) continue;
      if (!least || e.bucket < *least) least = e.bucket;
      if (!greatest || e.bucket > *greatest) greatest = e.bucket;
    }
    if (!least) continue;
    if (!p.from) p.from = least;
    // Unlike a bound that was already set, this one is itself the name of a found entry.
    if (!p.to) p.to = greatest;
    p.bounds_found = true;
  }
}

}  // namespace kavo::tools::check
