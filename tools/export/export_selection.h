#pragma once

#include <string>
#include <vector>

#include "cmd/app.h"
#include "platform/error.h"
#include "platform/time.h"
#include "tools/common/selected_entries.h"

namespace kavo::tools {

// Which categories kavo-export reads besides the words.
enum class ExportScope {
  kDefault,  // every category without a period, else running and finished
  kArchive,  // --archive: the archive only
  kAll,      // --all: running, finished and archived
};

// The entries kavo-export writes for `words` (ReadPeriodSelection), newest
// start first: those whose start lies in the period, running ones
// included. With a period the categories are running and finished
// entries, without one all three; an "arch" word or kArchive reads the
// archive only, kAll every category. Every +tag given must be present.
// The error is the selection's own (one line for the user).
// REQUIRES: start-up succeeded on `app`.
[[nodiscard]] platform::Result<std::vector<StoredEntry>> SelectForExport(
    cmd::App& app, const std::vector<std::string>& words, ExportScope scope,
    const platform::Time& now);

}  // namespace kavo::tools
