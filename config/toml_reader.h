#pragma once

#include <string_view>

#include "config/toml_value.h"
#include "platform/error.h"

namespace kavo::config {

// Parses `text` as a whole TOML document (see doc in toml_reader.cpp for
// the language accepted). On a syntax error the value is an empty table and
// the message is "Near line N (last key parsed 'K'): reason": N is the line
// where reading stopped, K the dotted path of the key being read (the
// current table's path when none). Dotted keys, keys defined twice and
// arrays mixing element types are syntax errors. Never reads outside
// `text`; nesting of arrays and inline tables is bounded.
[[nodiscard]] platform::Result<TomlTable> ParseToml(std::string_view text);

}  // namespace kavo::config
