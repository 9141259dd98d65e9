#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace kavo::tools::sync {

// A machine's id: 32 lower-case hexadecimal digits, random. Only a text
// that passes IsDeviceId ever becomes part of a path.
[[nodiscard]] platform::Result<std::string> NewDeviceId();
bool IsDeviceId(std::string_view id);

// A machine's name as it may be shown: UTF-8, 1 to 100 bytes, no control
// characters. Errors name what is wrong.
[[nodiscard]] platform::Error CheckDeviceName(std::string_view name);

}  // namespace kavo::tools::sync
