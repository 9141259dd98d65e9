/*
 * Opens the two store files of a time-entry database and lends them to operations that run inside
 * a Hold. A new KavoDB has no file open; fileOf opens each one on first use and keeps it in db or
 * archDb until the outermost Hold ends and releaseFiles drops both. LoadDatabase also creates the
 * buckets through initDatabase, while OpenDatabaseReadOnly at most tries the files. Either way the
 * returned object holds no file.
 */
#include "timeentries/model.h"

#include <utility>

namespace kavo::timeentries {

namespace {

constexpr uint32_t kFileMode = 0600;

Error invalidType(int type) {
  return Error::InvalidArgument("Invalid database type: " + TypeToString(type));
}

}  // namespace

// initDatabase also uses this text as the archive bucket's name, so changing it would change where
// entries are stored. Combined selectors such as 3 or 7 give "unknown".
std::string TypeToString(int type) {
  switch (type) {
    case TypeCurrent:
      return "current";
    case TypeRecent:
      return "recent";
    case TypeArchive:
      return "archive";
    default:
      return "unknown";
  }
}

KavoDB::KavoDB(std::string dir, std::string mainFile, std::string archiveFile,
               const store::kv::Options* opts)
    : path(std::move(dir)), filename(std::move(mainFile)), arch(std::move(archiveFile)) {
  // Copied, because OpenDatabaseReadOnly passes a local that is gone once it returns.
  if (opts != nullptr) options = *opts;
}

KavoDB::~KavoDB() = default;

Result<std::unique_ptr<KavoDB>> LoadDatabase(std::string directory, std::string mainFile,
                                             std::string archiveFile, std::ostream& out,
                                             const store::kv::Options* options) {
  // An empty directory would put the files at the root of the file system.
  if (directory.empty()) {
    Error err("No database directory given");
    out << err.message() << '\n';
    return {nullptr, err};
  }
  // File names are appended directly: "data" becomes "data/", then "data/" + filename.
  if (directory.back() != '/') directory += '/';
  std::unique_ptr<KavoDB> kdb(
      new KavoDB(std::move(directory), std::move(mainFile), std::move(archiveFile), options));
  if (Error err = kdb->initDatabase()) {
    out << err.message() << '\n';
    return {nullptr, err};
  }
  return {std::move(kdb), Error()};
}

Result<std::unique_ptr<KavoDB>> OpenDatabaseReadOnly(std::string directory, std::string mainFile,
                                                     std::string archiveFile,
                                                     const store::kv::Options* options,
                                                     bool tryFiles) {
  if (directory.empty()) return {nullptr, Error("No database directory given")};
  if (directory.back() != '/') directory += '/';
  store::kv::Options ro = options ? *options : store::kv::Options{};
  ro.read_only = true;
  std::unique_ptr<KavoDB> kdb(
      new KavoDB(std::move(directory), std::move(mainFile), std::move(archiveFile), &ro));
  if (!tryFiles) return {std::move(kdb), Error()};
  // Declared after kdb, so on a failed return it releases the files before the KavoDB is
  // destroyed.
  KavoDB::Hold hold(*kdb);
  // TypeRecent shares the main file and needs no try. With the main file tried first and still
  // held, a failure for TypeArchive comes from the archive file itself, so the path named below is
  // the right one.
  for (int category : {TypeCurrent, TypeArchive}) {
    auto file = kdb->fileOf(category);
    if (file.ok()) continue;
    const std::string path = kdb->path + (category == TypeCurrent ? kdb->filename : kdb->arch);
    const std::string why = file.err.message();
    // The store's open errors name the path already; its damage does not.
    if (why.find(path) != std::string::npos) return {nullptr, file.err};
    return {nullptr, Error(file.err.code(), path + ": " + why)};
  }
  return {std::move(kdb), Error()};
}

Error KavoDB::initDatabase() {
  Hold hold(*this);
  auto main = fileOf(TypeCurrent);
  if (!main.ok()) return main.err;
  for (const char* bucket : {"settings", "current", "recent"}) {
    if (Error err = main.value->MkBucketPath({bucket})) return err;
  }
  auto archive = fileOf(TypeArchive);
  if (!archive.ok()) return archive.err;
  // When both names lead to one file, this bucket lands beside the other three.
  return archive.value->MkBucketPath({TypeToString(TypeArchive)});
}

Result<store::DB*> KavoDB::fileOf(int category) {
  const store::kv::Options* opts = options ? &*options : nullptr;
  switch (category) {
    case TypeCurrent:
    case TypeRecent:
      // A failed open leaves db null, so the next call tries again.
      if (!db) {
        auto opened = store::DB::Open(path + filename, kFileMode, opts);
        if (!opened.ok()) return {nullptr, opened.err};
        db = std::move(opened.value);
      }
      return {db.get(), Error()};
    case TypeArchive:
      if (!archDb) {
        // The main file first, always, so that two processes never wait
        // for each other; its identity tells whether the archive name
        // leads to the same file, which must not be locked twice.
        auto main = fileOf(TypeCurrent);
        if (!main.ok()) return main;
        auto opened = store::DB::Open(path + arch, kFileMode, opts, db);
        if (!opened.ok()) return {nullptr, opened.err};
        archDb = std::move(opened.value);
      }
      return {archDb.get(), Error()};
    default:
      return {nullptr, invalidType(category)};
  }
}

void KavoDB::releaseFiles() {
  // Both may point to the same store::DB, which goes only when neither refers to it.
  archDb.reset();
  db.reset();
}

}  // namespace kavo::timeentries
