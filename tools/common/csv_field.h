#pragma once

#include <string>

namespace kavo::tools {

// One CSV field as RFC 4180 writes it: a field holding a comma, a quote or
// a line break is quoted, its quotes doubled; any other stands as it is.
std::string CsvField(const std::string& s);

}  // namespace kavo::tools
