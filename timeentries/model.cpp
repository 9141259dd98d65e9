#include "timeentries/model.h"

#include <filesystem>
#include <utility>

#include "timeentries/model_file_use.h"

namespace kavo::timeentries {

namespace {

constexpr uint32_t kFileMode = 0600;

Error invalidType(int type) { return Error("Invalid database type: " + TypeToString(type)); }

}  // namespace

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
  if (opts != nullptr) options = *opts;
  // Holding both files at once must not make the process wait for its own
  // lock when both names lead to one file: the archive then uses the main
  // handle.
  sharedFile = std::filesystem::path(path + filename).lexically_normal() ==
               std::filesystem::path(path + arch).lexically_normal();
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
  if (directory.back() != '/') directory += '/';
  std::unique_ptr<KavoDB> kdb(
      new KavoDB(std::move(directory), std::move(mainFile), std::move(archiveFile), options));
  if (Error err = kdb->initDatabase()) {
    out << err.message() << '\n';
    return {nullptr, err};
  }
  return {std::move(kdb), Error()};
}

Error KavoDB::initDatabase() {
  FileUse main(*this, TypeCurrent);
  if (!main.ok()) return main.err();
  for (const char* bucket : {"settings", "current", "recent"}) {
    if (Error err = main.db()->MkBucketPath({bucket})) return err;
  }
  FileUse archive(*this, TypeArchive);
  if (!archive.ok()) return archive.err();
  return archive.db()->MkBucketPath({TypeToString(TypeArchive)});
}

// A use count rising from 0 makes a fresh handle (Create checks the file
// and creates it when missing) and keeps it open until the count is back
// at 0, so all store calls of one operation run on one locked file.
Error KavoDB::openFile(std::unique_ptr<store::DB>& handle, int& count, const std::string& name) {
  if (count == 0) {
    handle.reset();  // a handle whose close failed must not keep its lock
    auto created = store::DB::Create(path + name, kFileMode, options ? &*options : nullptr);
    if (!created.ok()) return created.err;
    if (Error err = created.value->OpenDB()) return err;
    handle = std::move(created.value);
  }
  ++count;
  return Error();
}

Error KavoDB::closeFile(const std::unique_ptr<store::DB>& handle, int& count) {
  if (count == 0) return Error();
  if (--count > 0) return Error();
  return handle->CloseDB();
}

Error KavoDB::openDatabase() { return openFile(db, dbOpened, filename); }

Error KavoDB::closeDatabase() { return closeFile(db, dbOpened); }

Error KavoDB::openArchiveDatabase() {
  if (!sharedFile) return openFile(archDb, dbArchOpened, arch);
  if (Error err = openDatabase()) return err;
  ++dbArchOpened;
  return Error();
}

Error KavoDB::closeArchiveDatabase() {
  if (!sharedFile) return closeFile(archDb, dbArchOpened);
  if (dbArchOpened == 0) return Error();
  --dbArchOpened;
  return closeDatabase();
}

Result<store::DB*> KavoDB::openDBType(int category) {
  switch (category) {
    case TypeCurrent:
    case TypeRecent:
      if (Error err = openDatabase()) return {nullptr, err};
      return {db.get(), Error()};
    case TypeArchive:
      if (Error err = openArchiveDatabase()) return {nullptr, err};
      return {sharedFile ? db.get() : archDb.get(), Error()};
    default:
      return {nullptr, invalidType(category)};
  }
}

Error KavoDB::closeDBType(int category) {
  switch (category) {
    case TypeCurrent:
    case TypeRecent:
      return closeDatabase();
    case TypeArchive:
      return closeArchiveDatabase();
    default:
      return invalidType(category);
  }
}

}  // namespace kavo::timeentries
