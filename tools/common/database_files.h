#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/env.h"
#include "platform/error.h"

namespace kavo::tools {

// One database file and the categories (timeentries::Type*) it holds.
struct DatabaseFile {
  std::string path;
  std::vector<int> categories;
};

// The main file (current, recent) and then the archive file (archive), as
// kavo's settings `cfg` name them: dbdir, dbname and dbarchname, each
// setting that is empty taken as its default (dbdir: cfg's directory).
// Nothing is written: a setting that kavo would fill in is not stored.
// When both names lead to one file, that file holds all three.
std::vector<DatabaseFile> LocateDatabaseFiles(const config::Config& cfg);

}  // namespace kavo::tools
