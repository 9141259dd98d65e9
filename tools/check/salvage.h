#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

#include "tools/check/check_report.h"

namespace kavo::tools::check {

// Every entry the report could read, from the trees or from pages no tree
// reaches (FileReport::unreached), in kavo-export's JSON (an array,
// newest start first; on equal starts in the order current, recent,
// archive), so that kavo-import can rebuild a database from it. An entry
// without a uuid gets a fresh one, since no command could act on it
// otherwise; each such entry is named on `notes`.
[[nodiscard]] platform::Result<nlohmann::ordered_json> SalvageJson(const CheckReport& report,
                                                                   std::ostream& notes);

}  // namespace kavo::tools::check
