/*
 * Makes and checks a machine's id and name: NewDeviceId takes the dashes out of a fresh UUID, and
 * CheckDeviceName reports the first rule a name breaks.
 */
#include "tools/sync/device_id.h"

#include <algorithm>

#include "platform/uuid.h"
#include "tools/common/utf8.h"

namespace kavo::tools::sync {

platform::Result<std::string> NewDeviceId() {
  auto uuid = platform::NewUUID();
  if (!uuid.ok()) return uuid;
  std::string id;
  for (char c : uuid.value) {
    if (c != '-') id += c;
  }
  return {id, platform::Error()};
}

bool IsDeviceId(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

platform::Error CheckDeviceName(std::string_view name) {
  if (name.empty()) return platform::Error("the machine's name is empty");
  if (name.size() > 100) return platform::Error("the machine's name is longer than 100 bytes");
  if (!IsUtf8(name)) return platform::Error("the machine's name is not UTF-8 text");
  for (char ch : name) {
    // Plain char may be signed; without the cast, the bytes of a multi-byte UTF-8 character (0x80
    // and up) could be negative and count as control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      return platform::Error("the machine's name holds a control character");
    }
  }
  return platform::Error();
}

}  // namespace kavo::tools::sync
