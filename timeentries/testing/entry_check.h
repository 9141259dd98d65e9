#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/db.h"
#include "store/kv/db.h"
#include "store/kv/testing/kv_testing.h"
#include "timeentries/model.h"
#include "timeentries/model_timeentry.h"

namespace kavo::timeentries::testing {

// One entry bucket as the file holds it.
struct StoredEntry {
  int category = 0;
  std::string name, uuid, start, end;
  std::vector<std::string> tags;
};

// Reads every entry bucket of both files in `dir` ("kavo.db" and
// "kavoarch.db", through `fs`, null for the real files) and says what is
// wrong, "" when nothing: a file that fails the store's structural check,
// a bucket that does not read, a start that is not the bucket's name, an
// entry `whole` refuses, a running entry outside "current" or a finished
// one in it, a uuid in two places. Only a move between the files cut
// between its two transactions leaves one in "recent" and "archive"; that
// is allowed when `cutArchive`. `all` receives every entry read.
inline std::string CheckStoredEntries(const std::string& dir, platform::FileSystem* fs,
                                      const std::function<bool(const StoredEntry&)>& whole,
                                      bool cutArchive, std::vector<StoredEntry>* all = nullptr) {
  store::kv::Options options;
  options.fs = fs;
  std::ostringstream faults;
  std::map<std::string, std::vector<int>> placesOf;
  for (int category : {TypeCurrent, TypeRecent, TypeArchive}) {
    const std::string file = dir + "/" + (category == TypeArchive ? "kavoarch.db" : "kavo.db");
    {
      auto kv = store::kv::DB::Open(file, 0600, options);
      if (!kv.ok()) return file + ": " + kv.err.message();
      if (Error err = store::kv::testing::CheckDB(*kv.value)) return file + ": " + err.message();
    }
    auto db = store::DB::Open(file, 0600, &options);
    if (!db.ok()) return file + ": " + db.err.message();
    const std::string bucket = TypeToString(category);
    auto names = db.value->GetBucketList({bucket});
    if (!names.ok()) return file + ": " + names.err.message();
    for (const std::string& name : names.value) {
      auto read = db.value->GetValuesAndSubBucket({bucket, name}, {kUUIDKey, kStartKey, kEndKey},
                                                  kTagsBucket);
      if (!read.ok()) {
        faults << bucket << "/" << name << ": " << read.err.message() << "\n";
        continue;
      }
      StoredEntry e{
          category, name, read.value.values[0], read.value.values[1], read.value.values[2], {}};
      for (const auto& [key, tag] : read.value.sub) e.tags.push_back(tag);
      if (e.start != name || !whole(e)) {
        faults << bucket << "/" << name << " is not whole: uuid '" << e.uuid << "', start '"
               << e.start << "', end '" << e.end << "', " << e.tags.size() << " tags\n";
      }
      const bool running = e.end == "0001-01-01T00:00:00Z";
      if (running != (category == TypeCurrent)) {
        faults << bucket << "/" << name << " holds a" << (running ? " running" : " finished")
               << " entry\n";
      }
      placesOf[e.uuid].push_back(category);
      if (all != nullptr) all->push_back(std::move(e));
    }
  }
  for (const auto& [uuid, places] : placesOf) {
    const bool cut = cutArchive && places == std::vector<int>{TypeRecent, TypeArchive};
    if (places.size() > 1 && !cut) faults << uuid << " is stored " << places.size() << " times\n";
  }
  return faults.str();
}

}  // namespace kavo::timeentries::testing
