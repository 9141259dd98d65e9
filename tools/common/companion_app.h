#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/app.h"
#include "cmd/context.h"
#include "cmd/startup.h"
#include "platform/error.h"
#include "tools/common/file_report.h"

namespace kavo::tools {

// An entry found in both `recent` and the archive (an archive cut between
// its two steps): counted once, as the archive's.
struct ArchivedTwice {
  std::string uuid;
  std::string start;  // the timestamp text
};

// A place of a database file that could not be read.
struct Unreadable {
  std::string file;
  Problem problem;
};

// The start-up of a companion program. What start-up has to say goes to
// standard error, so that a program's standard output carries only its
// data ("kavo-export > backup.json" stays valid JSON after a first run).
// The App's own ctx.out is therefore the error stream; companion programs
// write their data to the Context they were given.
class CompanionApp {
 public:
  explicit CompanionApp(cmd::Context& ctx)
      : startup_{ctx.in, ctx.err, ctx.err, ctx.clock, ctx.env, ctx.fs}, app_(startup_) {}
  CompanionApp(const CompanionApp&) = delete;
  CompanionApp& operator=(const CompanionApp&) = delete;

  // kavo's own start-up (configuration, both database files, the accepted
  // time formats), for a program that writes entries. On failure it has
  // printed its lines on standard error.
  [[nodiscard]] platform::Error start() { return cmd::initialize(app_); }

  // The start-up of a program that only reads: the settings are read as
  // they are (missing ones mean their defaults, and nothing is written),
  // both database files are opened read-only under a shared lock, and no
  // file is created or changed. A missing or empty database file, or
  // settings that cannot be read, fail with one line "<program>: <why>"
  // naming the path on standard error.
  //
  // With `readEntries`, every entry of every category is read now, as
  // kavo reads them; when anything could not be read, all of them are read
  // again by a walk that goes on past damage, which becomes what
  // app().gdb's LoadTimeEntryCollection gives and names what could not be
  // read in unreadable(). An entry held in both recent and the archive is
  // archivedTwice() (and, after that walk, counted once, as archived, in
  // the TypeAll collection).
  [[nodiscard]] platform::Error startReadOnly(std::string_view program, bool readEntries);

  cmd::App& app() { return app_; }
  const std::vector<Unreadable>& unreadable() const { return unreadable_; }
  const std::vector<ArchivedTwice>& archivedTwice() const { return twice_; }

 private:
  // kavo's own load of every category; false when it left anything out.
  bool readSoundEntries();
  // The walk that goes on past damage, over every file.
  platform::Error readAllEntries();

  cmd::Context startup_;
  cmd::App app_;
  std::vector<DatabaseFile> files_;
  std::vector<Unreadable> unreadable_;
  std::vector<ArchivedTwice> twice_;
};

// Prints one line per unreadable place on `err` ("<program>: <file>:
// <category> <start or key range>: <what is wrong>"), then the summary
// "N entries could not be read; kavo-check tells more". Returns whether
// there was any: the program then ends with exit status 2.
bool ReportUnreadable(const std::vector<Unreadable>& places, std::string_view program,
                      std::ostream& err);

// Says on `err` that each entry of `twice` is counted once, as archived.
void ReportArchivedTwice(const std::vector<ArchivedTwice>& twice, std::string_view program,
                         std::ostream& err);

}  // namespace kavo::tools
