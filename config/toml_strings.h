#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::config {

// Reads the TOML string that starts at in[*pos], at its opening delimiter:
// " (basic), ' (literal), """ or ''' (their multi-line forms). The text,
// escapes decoded, goes to *out. Returns "" and moves *pos past the closing
// delimiter, or returns the reason of the failure with *pos where reading
// stopped. Strings must be well-formed UTF-8 without control characters
// other than tab (and newlines in the multi-line forms).
std::string ReadTomlString(std::string_view in, size_t* pos, std::string* out);

}  // namespace kavo::config
