/*
 * Quotes a CSV field only when it must: a,b becomes "a,b" and a"b becomes "a""b".
 */
#include "tools/common/csv_field.h"

namespace kavo::tools {

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace kavo::tools
