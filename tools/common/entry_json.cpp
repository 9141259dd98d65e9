#include "tools/common/entry_json.h"

#include "platform/timestamp.h"
#include "timeentries/model.h"

namespace kavo::tools {

nlohmann::ordered_json EntryToJson(const timeentries::TimeEntry& e, int category) {
  nlohmann::ordered_json j;
  j["uuid"] = e.GetUUID();
  j["start"] = platform::FormatTimestamp(e.GetStart());
  j["end"] = e.IsRunning() ? nlohmann::ordered_json(nullptr)
                           : nlohmann::ordered_json(platform::FormatTimestamp(e.GetEnd()));
  j["tags"] = e.GetTags()->List();
  j["category"] = timeentries::TypeToString(category);
  return j;
}

}  // namespace kavo::tools
