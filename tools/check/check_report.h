#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/file_report.h"

namespace kavo::tools::check {

// Where an entry lives.
struct EntryPlace {
  std::string file;
  int category = 0;
  std::string bucket;
};

// Entries, of any category and file, that share one uuid.
struct DoubledUUID {
  std::string uuid;
  std::vector<EntryPlace> places;  // two or more, in the order of the walk
};

struct CheckReport {
  std::vector<FileReport> files;  // main file first
  std::vector<DoubledUUID> doubled;

  size_t readable() const;
  size_t unreached() const;  // entries found on pages no tree reaches
  size_t problems() const;
  size_t damaged_files() const;  // that cannot be opened or fail the check
  bool ok() const { return problems() == 0 && doubled.empty() && damaged_files() == 0; }
};

// The report over the files, with the uuids that more than one entry holds.
CheckReport BuildReport(std::vector<FileReport> files);

// One line per fault, then the summary line, e.g.
//   /home/u/.config/kavo/kavo.db: recent 2024-03-05T09:00:00+01:00: end is missing
//   Checked 2 files: 9,842 entries readable, 1 problem, no uuid held twice, no file damaged
// A file whose free pages outnumber those in use, and take more than one
// page to list, gets a line of advice before the summary (FreePagesAdvice).
void WriteText(const CheckReport& report, std::ostream& out);

// For a file whose free pages outnumber the pages in use and take more
// than one page to list: what they cost every kavo command and that
// --compact removes them, e.g.
//   /home/u/.config/kavo/kavo.db: 102,020 free pages beside 9 in use: every
//   kavo command writes their list (200 pages, 819,200 bytes) at each of its
//   three start-up commits; kavo-check --compact removes them
// (one line). Empty for any other file.
std::string FreePagesAdvice(const FileReport& file);

// The same as one JSON object (the layout is in doc/kavo-check.1).
nlohmann::ordered_json ToJson(const CheckReport& report);

// n with a comma between each group of three digits: 9,842.
std::string Grouped(uint64_t n);

}  // namespace kavo::tools::check
