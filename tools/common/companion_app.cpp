/*
 * Starts a companion program that only reads, and loads its entries in up to two stages.
 * startReadOnly reads the settings, locates the files and opens the database; readSoundEntries
 * then tries the ordinary load, and readAllEntries walks the files itself when the opening found
 * damage or that load had faults. Both leave their entries to be fetched through app_.gdb. What
 * was lost or found twice gathers in unreadable_ and twice_, in the form the two report functions
 * print.
 */
#include "tools/common/companion_app.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "config/config.h"
#include "platform/pattern.h"
#include "platform/timestamp.h"
#include "store/kv/check_open.h"
#include "timeentries/model.h"
#include "tools/common/database_files.h"
#include "tools/common/terminal_text.h"

namespace kavo::tools {
namespace {

using timeentries::TimeEntry;
using timeentries::TypeArchive;
using timeentries::TypeCurrent;
using timeentries::TypeRecent;

// The store's open errors name the path; its damage does not.
platform::Error Naming(const std::string& path, const platform::Error& err) {
  // Keeps the path from being printed twice; the error code is the same either way.
  if (err.message().find(path) != std::string::npos) return err;
  return platform::Error(err.code(), path + ": " + err.message());
}

}  // namespace

platform::Error CompanionApp::startReadOnly(std::string_view program, bool readEntries) {
  auto fail = [&](const platform::Error& err) {
    app_.ctx.out << program << ": " << err.message() << "\n";
    return err;
  };
  platform::Result<config::Config> cfg = config::ReadConfig("kavo", app_.ctx.env);
  // Moved out before the check, because the failure message below takes the config path from it.
  app_.cfg = std::move(cfg.value);
  if (!cfg.ok()) {
    const std::string path = app_.cfg.GetConfigPath() + "/kavo.toml";
    return fail(Naming(path, cfg.err));
  }
  files_ = LocateDatabaseFiles(app_.cfg);
  // When one file holds everything, front and back are the same element and both paths are equal.
  // The cut keeps the slash with the directory: "/a/b/kavo.db" gives "/a/b/" and "kavo.db".
  const std::string& main = files_.front().path;
  const std::string& archive = files_.back().path;
  const size_t cut = main.rfind('/');
  store::kv::Options options;
  options.fs = &app_.ctx.fs;
  std::ostream& err = app_.ctx.err;
  options.log = [&err](std::string_view line) { err << line << '\n'; };
  const auto open = [&](bool tryFiles) {
    return timeentries::OpenDatabaseReadOnly(main.substr(0, cut + 1), main.substr(cut + 1),
                                             archive.substr(archive.rfind('/') + 1), &options,
                                             tryFiles);
  };
  auto db = open(true);
  // Damage found on opening (a freelist that cannot be read, say) leaves
  // the entries to the walk that goes on past it.
  const bool damaged = !db.ok() && db.err.IsDamaged() && readEntries;
  if (damaged) db = open(false);
  if (!db.ok()) return fail(db.err);
  app_.gdb = std::move(db.value);
  app_.fuzzyFormats = platform::AcceptedFormatList();
  if (!readEntries) return platform::Error();
  // After a damaged opening the ordinary load is not tried at all.
  if (!damaged && readSoundEntries()) return platform::Error();
  if (platform::Error e = readAllEntries(); !e.ok()) return fail(e);
  return platform::Error();
}

bool CompanionApp::readSoundEntries() {
  timeentries::KavoDB& gdb = *app_.gdb;
  {
    // One hold across the categories: one state of both files.
    timeentries::KavoDB::Hold hold(gdb);
    for (int c : {TypeCurrent, TypeRecent, TypeArchive}) (void)gdb.LoadTimeEntryCollection(c);
  }
  // Must come before twice_ is filled: after a false return readAllEntries adds its own finds, and
  // each double would be listed two times.
  if (gdb.ReadFaults() > 0) return false;
  std::set<std::string> archived;
  for (const TimeEntry& e : gdb.LoadTimeEntryCollection(TypeArchive)) {
    // Entries without a uuid stay out of the set, or all such entries in recent would pass for
    // archived ones.
    if (!e.GetUUID().empty()) archived.insert(e.GetUUID());
  }
  for (const TimeEntry& e : gdb.LoadTimeEntryCollection(TypeRecent)) {
    if (archived.count(e.GetUUID())) {
      twice_.push_back(ArchivedTwice{e.GetUUID(), platform::FormatTimestamp(e.GetStart())});
    }
  }
  return true;
}

platform::Error CompanionApp::readAllEntries() {
  // Every file held (shared lock) until all are read: one state of the pair.
  std::vector<std::unique_ptr<store::kv::CheckedOpen>> held;
  // Both maps grow in step, so names[c][i] is the bucket name of by_category[c][i].
  std::map<int, std::vector<TimeEntry>> by_category;
  std::map<int, std::vector<std::string>> names;
  for (const DatabaseFile& f : files_) {
    auto opened = store::kv::OpenForCheck(f.path);
    // A file that cannot be opened ends the walk with an error, while structure errors and
    // unreadable entries are noted and the reading continues.
    if (!opened.ok()) return Naming(f.path, opened.err);
    FileReport report = ReadFileReport(*opened.value, f, false);
    held.push_back(std::move(opened.value));
    if (report.open_error) return platform::Error::Damaged(f.path + ": " + *report.open_error);
    if (report.structure_error) {
      unreadable_.push_back(Unreadable{f.path, Problem{0, {}, {}, {}, *report.structure_error}});
    }
    for (Problem& p : report.problems) {
      if (!p.readable) unreadable_.push_back(Unreadable{f.path, std::move(p)});
    }
    for (ReadEntry& e : report.entries) {
      names[e.category].push_back(e.bucket);
      by_category[e.category].push_back(std::move(e.entry));
    }
  }
  std::set<std::string> archived;
  for (const TimeEntry& e : by_category[TypeArchive]) {
    if (!e.GetUUID().empty()) archived.insert(e.GetUUID());
  }
  std::vector<TimeEntry> all = by_category[TypeCurrent];
  // Takes every recent entry, even one also in the archive, whereas the list of all leaves that
  // one to the archive. With X in both, each list holds X once.
  std::vector<TimeEntry> no_archive = all;
  const std::vector<TimeEntry>& recent = by_category[TypeRecent];
  for (size_t i = 0; i < recent.size(); i++) {
    no_archive.push_back(recent[i]);
    if (archived.count(recent[i].GetUUID())) {
      twice_.push_back(ArchivedTwice{recent[i].GetUUID(), names[TypeRecent][i]});
    } else {
      all.push_back(recent[i]);
    }
  }
  all.insert(all.end(), by_category[TypeArchive].begin(), by_category[TypeArchive].end());
  timeentries::KavoDB& gdb = *app_.gdb;
  // Moves the lists out, so it has to follow every copy made from them; `recent` refers into the
  // same map and must not be read afterwards. A category without entries still gets an empty
  // collection.
  for (int c : {TypeCurrent, TypeRecent, TypeArchive}) {
    gdb.KeepCollection(c, timeentries::TimeEntryCollection(std::move(by_category[c])));
  }
  gdb.KeepCollection(timeentries::TypeNoArchive,
                     timeentries::TimeEntryCollection(std::move(no_archive)));
  gdb.KeepCollection(timeentries::TypeAll, timeentries::TimeEntryCollection(std::move(all)));
  return platform::Error();
}

bool ReportUnreadable(const std::vector<Unreadable>& places, std::string_view program,
                      std::ostream& err) {
  if (places.empty()) return false;
  // A problem with a bucket name counts as an entry, one without as a part. One entry and two
  // parts give "1 entry and 2 parts of buckets could not be read".
  size_t entries = 0, parts = 0;
  for (const Unreadable& u : places) {
    // Names and texts come from damaged files: nothing in them may steer the terminal.
    err << program << ": " << EscapeForTerminal(u.file) << ": "
        << QuoteForTerminal(ProblemPlace(u.problem)) << ": " << QuoteForTerminal(u.problem.what)
        << "\n";
    (u.problem.bucket.empty() ? parts : entries)++;
  }
  err << program << ": ";
  if (entries > 0) err << entries << (entries == 1 ? " entry" : " entries");
  if (entries > 0 && parts > 0) err << " and ";
  if (parts > 0) err << parts << (parts == 1 ? " part of a bucket" : " parts of buckets");
  err << " could not be read; kavo-check tells more\n";
  return true;
}

void ReportArchivedTwice(const std::vector<ArchivedTwice>& twice, std::string_view program,
                         std::ostream& err) {
  for (const ArchivedTwice& t : twice) {
    err << program << ": the entry " << t.uuid << " starting " << t.start
        << " is in both recent and the archive (an archive cut short); counted once, as "
           "archived\n";
  }
}

}  // namespace kavo::tools
