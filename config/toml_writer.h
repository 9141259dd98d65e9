#pragma once

#include <string>

#include "config/config_file.h"
#include "platform/error.h"

namespace kavo::config {

// The configuration file's text for gc:
//
//   additional_config = ["a", "b"]
//   raw_files = []
//
//   [general]
//     key = "value"
//
// Settings in ascending byte order of their keys, each line indented by two
// blanks and ended by LF; with no settings the text ends with "[general]\n".
// Keys made only of A-Z a-z 0-9 _ - are bare, others quoted. Strings escape
// \t \n \r \" \\ and write the other control characters as \u00XX, since
// the reader does not accept them literally.
//
// Errors (nothing to write then): an empty setting key gives "toml: Key
// 'general.' is not a valid table name. Key names cannot be empty."; a key
// or text that is not valid UTF-8 gives an error beginning "toml: ", since
// no TOML reader could read it back.
[[nodiscard]] platform::Result<std::string> EncodeGeneralConfig(const GeneralConfig& gc);

}  // namespace kavo::config
