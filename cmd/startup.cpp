#include "cmd/startup.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "cmd/helpers.h"
#include "platform/pattern.h"
#include "store/kv/db.h"
#include "timeentries/model.h"

namespace kavo::cmd {
namespace {

// Stores `value` under `key` when the setting is empty. The write is best
// effort: when it fails the setting keeps its old (empty) value, and the
// database step decides whether start-up can go on.
void defaultSetting(App& app, const std::string& key, const std::string& value) {
  if (app.cfg.Get(key).empty()) (void)app.cfg.Set(key, value);
}

// The database files go through the context's file system, and the one
// line the store logs (a lock it could not release) to its standard error.
store::kv::Options storeOptions(const Context& ctx) {
  store::kv::Options options;
  options.fs = &ctx.fs;
  std::ostream& err = ctx.err;
  options.log = [&err](std::string_view line) { err << line << '\n'; };
  return options;
}

}  // namespace

std::string defaultDbDir(const App& app) { return app.cfg.GetConfigPath() + "/"; }

platform::Error initialize(App& app) {
  std::ostream& out = app.ctx.out;

  platform::Result<config::Config> loaded = config::NewConfig("kavo", app.ctx.env, &app.ctx.fs);
  app.cfg = std::move(loaded.value);
  if (!loaded.ok()) {
    out << loaded.err.message() << "\n";
    // A file that is there but cannot be read is left alone: nothing could
    // be saved over it, and no setting is known.
    if (app.cfg.Unreadable()) return loaded.err;
    out << "Creating new config\n";
    // Without settings at all (the directory could not be made) this
    // answers "Bad setup."; either way start-up goes on and the database
    // step decides. A file that was no valid TOML is kept beside it first.
    (void)app.cfg.Save();
    if (const std::string kept = app.cfg.KeptCopy(); !kept.empty()) {
      out << "The unreadable file is kept as " << kept << "\n";
    }
  }

  defaultSetting(app, "dbdir", defaultDbDir(app));
  defaultSetting(app, "dbname", kDefaultDbName);
  defaultSetting(app, "dbarchname", kDefaultDbArchName);

  const std::string dbdir = app.cfg.Get("dbdir");
  if (dbdir.empty()) {
    // An empty directory would put the files in whatever the working
    // directory happens to be; treat it as the unusable location it is.
    out << "Database directory is not set\n";
    out << "Error loading the database\n";
    return platform::Error::InvalidArgument("Database directory is not set");
  }
  const store::kv::Options options = storeOptions(app.ctx);
  platform::Result<std::unique_ptr<timeentries::KavoDB>> db = timeentries::LoadDatabase(
      dbdir, app.cfg.Get("dbname"), app.cfg.Get("dbarchname"), out, &options);
  if (!db.ok()) {
    // LoadDatabase has printed the error's own text already.
    out << "Error loading the database\n";
    return db.err;
  }
  app.gdb = std::move(db.value);

  (void)GetRoundToDuration(app);  // repairs an unusable roundto, silently

  app.fuzzyFormats = platform::AcceptedFormatList();
  return platform::Error();
}

void loadActiveTimeEntries(App& app) {
  app.timeEntries = &app.gdb->LoadTimeEntryCollection(timeentries::TypeCurrent);
}

void loadActiveAndRecentTimeEntries(App& app) {
  app.timeEntries = &app.gdb->LoadTimeEntryCollection(timeentries::TypeNoArchive);
}

void narrowTimeEntries(App& app, timeentries::TimeEntryCollection narrowed) {
  // A fresh slot each time, so a previous narrowing that timeEntries might
  // still be derived from is not overwritten in place.
  auto slot = std::make_unique<timeentries::TimeEntryCollection>(std::move(narrowed));
  app.timeEntries = slot.get();
  app.narrowedEntries = std::move(slot);
}

platform::Result<timeentries::TimeEntry> getMostRecentTimeEntry(App& app) {
  return app.gdb->GetLatestTimeEntry();
}

}  // namespace kavo::cmd
