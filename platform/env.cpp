/*
 * Copies getenv's result, testing for null first because std::string cannot take null.
 */
#include "platform/env.h"

#include <cstdlib>

namespace kavo::platform {

std::string ProcessEnv::get(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace kavo::platform
