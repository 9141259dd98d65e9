#pragma once

#include <string_view>

#include "config/config_file.h"
#include "platform/error.h"

namespace kavo::config {

// Reads text as TOML and fills gc from it:
// - each top-level key is matched to a field by its TOML key
//   (additional_config, raw_files, general), exactly first, otherwise
//   ignoring letter case; keys and tables that match nothing are ignored;
// - additional_config and raw_files must be arrays of strings and replace
//   the list;
// - general, when it is a table, adds or overwrites each of its keys in
//   Values (keys as written); each value must be a string. A general that is
//   no table is ignored;
// - fields whose key is missing keep what they held.
// A syntax error (see ParseToml) fills nothing. A value of the wrong type
// stops with an error beginning "toml: " that names the key, the type found
// and the type expected; what was filled before it stays.
[[nodiscard]] platform::Error DecodeGeneralConfig(std::string_view text, GeneralConfig& gc);

}  // namespace kavo::config
