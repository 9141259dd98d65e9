#include "tools/common/json_text.h"

namespace kavo::tools {

std::string JsonText(const nlohmann::ordered_json& j, bool* replaced, int indent) {
  *replaced = false;
  try {
    return j.dump(indent);
  } catch (const nlohmann::ordered_json::type_error&) {
    // The only failure of dump: a text that is not UTF-8.
    *replaced = true;
    return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
}

}  // namespace kavo::tools
