#include "tools/common/csv_field.h"

#include <string_view>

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

std::string CsvText(const std::string& s, bool keepFormulas) {
  // The characters that make spreadsheets read a cell as a formula, and
  // the apostrophe itself, so that dropping one apostrophe always undoes it.
  if (!keepFormulas && !s.empty() &&
      std::string_view("=+-@\t\r'").find(s.front()) != std::string_view::npos) {
    return CsvField("'" + s);
  }
  return CsvField(s);
}

std::string CsvTagList(const std::vector<std::optional<std::string>>& tags) {
  std::string out;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ' ';
    if (!tags[i]) {
      out += "\\-";
    } else if (tags[i]->empty()) {
      out += "\\e";
    } else {
      for (char c : *tags[i]) {
        if (c == '\\' || c == ' ') out += '\\';
        out += c;
      }
    }
  }
  return out;
}

std::string CsvTagList(const std::vector<std::string>& tags) {
  return CsvTagList(std::vector<std::optional<std::string>>(tags.begin(), tags.end()));
}

}  // namespace kavo::tools
