#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/kv/check.h"
#include "store/kv/check_open.h"
#include "timeentries/timeentry.h"
#include "tools/common/database_files.h"

namespace kavo::tools {

// An entry that could be read in full, as kavo reads it.
struct ReadEntry {
  int category = 0;
  std::string bucket;  // the entry bucket's name (its start text)
  timeentries::TimeEntry entry;
};

// Something kavo cannot show: an entry (bucket set) or a part of a
// category's bucket whose entries cannot even be named (bucket empty; the
// lost names lie from `from` up to, not including, `to`). category 0: the
// file's top level.
struct Problem {
  int category = 0;
  std::string bucket;
  std::optional<std::string> from, to;
  std::string what;
  // The entry is read all the same, as kavo reads it (it has no uuid).
  bool readable = false;
  // from and to are the least and greatest names of the entries a scan of
  // every page found in the lost part (both included), not the tree's.
  bool bounds_found = false;
};

// What one database file holds and what is wrong with it.
struct FileReport {
  std::string path;
  std::vector<int> categories;
  // Set when the file cannot be opened at all (missing, or not a store
  // file kavo can read): nothing else was read.
  std::optional<std::string> open_error;
  // The first structural fault, of the meta pages or of the state.
  std::optional<std::string> structure_error;
  // How the file's pages are used, when its structure passed the check.
  std::optional<store::kv::CheckStats> pages;
  std::vector<ReadEntry> entries;  // by category, then bucket name descending
  std::vector<Problem> problems;
  // Entries found only on pages no tree of the file reaches any more (see
  // check/page_salvage.h), in the order of the entries.
  std::vector<ReadEntry> unreached;
};

// Tags in the order they were written: keys 0, 1, 2, ... (not the byte
// order 0, 1, 10, 2 of the keys). Keys that are no number come last.
std::vector<std::string> TagsInOrder(const std::map<std::string, std::string>& tags);

// Where a problem lies, as said after the file's path: "recent
// 2024-03-05T09:00:00+01:00", "recent from A up to B", "top-level buckets".
std::string ProblemPlace(const Problem& p);

// Checks the structure of the file opened (store::kv::OpenForCheck; with
// `structure` false only its freelist, since the full check reads every
// page) and reads every entry of file.categories that can be read,
// reporting every one that cannot.
FileReport ReadFileReport(store::kv::CheckedOpen& opened, const DatabaseFile& file,
                          bool structure = true);

// The report of a file that could not be opened.
FileReport UnopenedReport(const DatabaseFile& file, const platform::Error& why);

}  // namespace kavo::tools
