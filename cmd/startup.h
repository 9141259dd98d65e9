#pragma once

#include <string>

#include "cmd/app.h"
#include "platform/error.h"
#include "timeentries/timeentry.h"
#include "timeentries/timeentry_collection.h"

namespace kavo::cmd {

// The defaults of the settings: start-up fills them in where a setting is
// empty (roundto: where it is no duration text), config reset restores
// them all.
inline constexpr const char* kDefaultDbName = "kavo.db";
inline constexpr const char* kDefaultDbArchName = "kavoarch.db";
inline constexpr const char* kDefaultRoundTo = "1m0s";
// dbdir: the configuration directory followed by "/".
std::string defaultDbDir(const App& app);

// Start-up: fills the process-wide state in `app` before any operation is
// dispatched. It runs for every invocation, help and unknown words included.
// Whatever start-up has to say it prints itself on app.ctx.out; an error
// means the process must end with exit code 1 without running a handler
// (run() prints nothing more).
// The configuration saves and the database files go through app.ctx.fs;
// the one line the store logs goes to app.ctx.err.
//
// In order:
//  1. app.cfg = the configuration named "kavo" (loaded or created from the
//     environment's XDG directories). If loading reports an error, its text
//     and "Creating new config" are printed and the file is written anew
//     from what was read (a failed write is ignored); start-up goes on. A
//     file that was no valid TOML is first kept as kavo.toml.bad, and a
//     third line names that copy. A file that is there but cannot be read
//     at all (no regular file, no permission) is left alone: its error's
//     text is the only line, and the error is returned.
//  2. dbdir (the configuration directory + "/"), dbname ("kavo.db") and
//     dbarchname ("kavoarch.db") get their defaults when empty, in that
//     order, each written at once; failed writes are ignored (the setting
//     then stays as it was).
//  3. app.gdb = LoadDatabase of the three settings. On failure its error's
//     text and "Error loading the database" have been printed and the
//     error is returned. A dbdir still empty here (its default could not be
//     stored, or the configuration has no settings at all because its
//     directory could not be made) is not handed to the database: start-up
//     prints "Database directory is not set" and "Error loading the
//     database" and fails the same way.
//  4. roundto is set to "1m0s" unless it is a valid duration text (silent).
//  5. app.fuzzyFormats = the 25 accepted formats, in order (compiled when
//     first read).
platform::Error initialize(App& app);

// app.timeEntries = the running entries, newest start first (the cached
// collection of gdb for TypeCurrent: a second call gives the same object).
// REQUIRES: initialize(app) succeeded.
void loadActiveTimeEntries(App& app);

// app.timeEntries = the running entries followed by the finished,
// non-archived ones, each group newest start first (gdb's cached
// collection for TypeNoArchive). REQUIRES: initialize(app) succeeded.
void loadActiveAndRecentTimeEntries(App& app);

// Makes `narrowed` the working collection: the App keeps it and
// app.timeEntries points to it until the next loader or narrowing.
void narrowTimeEntries(App& app, timeentries::TimeEntryCollection narrowed);

// The finished, non-archived entry with the greatest start text, or the
// error "No recent time entries found" (or the store's).
// REQUIRES: initialize(app) succeeded.
[[nodiscard]] platform::Result<timeentries::TimeEntry> getMostRecentTimeEntry(App& app);

}  // namespace kavo::cmd
