#pragma once

// Shared by the list, delete/archive and config tests: the end-to-end
// fixture plus a way to lay entries into the database files directly, in
// any category and with any start, as earlier invocations would have left
// them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/time.h"
#include "tests/e2e_fixture.h"
#include "timeentries/model.h"
#include "timeentries/tag_collection.h"
#include "timeentries/timeentry.h"

namespace kavo::testing {

class ReportTest : public KavoE2E {
 protected:
  // Stores an entry under `category` (TypeCurrent for a running one, whose
  // end is zero) in the default database location and returns its uuid.
  std::string store(int category, const platform::Time& start, const platform::Time& end,
                    const std::vector<std::string>& tags = {}) {
    // The database lies in the configuration directory; make it the way
    // the first run would.
    mkdir(configDir().c_str(), 0755);
    std::unique_ptr<timeentries::KavoDB> db = openStored();
    if (!db) return "";
    auto entry = timeentries::CreateTimeEntry(start, end,
                                              std::make_shared<timeentries::TagCollection>(tags));
    EXPECT_TRUE(entry.ok()) << entry.err.message();
    const platform::Error err = db->SaveTimeEntryType(category, entry.value);
    EXPECT_TRUE(err.ok()) << err.message();
    return entry.value.GetUUID();
  }

  std::string running(const platform::Time& start, const std::vector<std::string>& tags = {}) {
    return store(timeentries::TypeCurrent, start, platform::Time(), tags);
  }
  std::string finished(const platform::Time& start, const platform::Time& end,
                       const std::vector<std::string>& tags = {}) {
    return store(timeentries::TypeRecent, start, end, tags);
  }
  std::string archived(const platform::Time& start, const platform::Time& end,
                       const std::vector<std::string>& tags = {}) {
    return store(timeentries::TypeArchive, start, end, tags);
  }
};

}  // namespace kavo::testing
