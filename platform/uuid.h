#pragma once

#include <string>

#include "platform/error.h"

namespace kavo::platform {

// A fresh random version-4 UUID in its 36-character lower-case text form
// (8-4-4-4-12 hexadecimal digits, for example
// "3f2b8c1e-9a4d-4e7f-b2c1-0d9e8f7a6b5c"): 16 bytes from the kernel's
// cryptographic random source with the version field set to 4 and the
// variant to RFC 4122. Fails (value empty) only when the random source
// cannot deliver; the caller decides what then.
[[nodiscard]] Result<std::string> NewUUID();

}  // namespace kavo::platform
