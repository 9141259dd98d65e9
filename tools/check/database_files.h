#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/error.h"

namespace kavo::tools::check {

// One database file and the categories (timeentries::Type*) it holds.
struct DatabaseFile {
  std::string path;
  std::vector<int> categories;
};

// The main file (current, recent) and then the archive file (archive), as
// kavo's settings name them: dbdir, dbname and dbarchname of the
// configuration named kavo, each setting that is empty taken as its
// default. Nothing is written: a setting that kavo would fill in is not
// stored. When both names lead to one file, that file holds all three.
[[nodiscard]] platform::Result<std::vector<DatabaseFile>> LocateDatabaseFiles(
    const platform::Env& env);

}  // namespace kavo::tools::check
