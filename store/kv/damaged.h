#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace kavo::store::kv {

// The error for stored bytes that break the file's rules, "database
// damaged: " followed by what is wrong where. Every damage the store
// reports is made here, so that all of it carries the damaged code.
inline platform::Error Damaged(std::string_view what) {
  return platform::Error::Damaged("database damaged: " + std::string(what));
}

}  // namespace kavo::store::kv
