#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/toml_value.h"

namespace kavo::config {

// Readers of the TOML scalars that have no quotes. Each returns the empty
// text on success, or the reason why the input is not a value.

// An integer or float, the whole of `token`: an optional sign, digits with
// single underscores between them, no leading zero; a float adds a fraction
// and/or an exponent. Integers must fit 64 bits, floats a double.
std::string ParseTomlNumber(std::string_view token, TomlValue* out);

// An RFC 3339 date-time with a zone offset at the start of `in`
// (YYYY-MM-DDThh:mm:ss[.frac](Z|+hh:mm|-hh:mm), T and Z in either case).
// Sets *used to the number of bytes read.
std::string ParseTomlDateTime(std::string_view in, size_t* used, TomlDateTime* out);

}  // namespace kavo::config
