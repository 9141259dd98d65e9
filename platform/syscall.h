#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/error.h"

// Helpers shared by the files of platform/ that call the operating system.
namespace kavo::platform {

// The system's reason for the errno value `err`, its first letter in lower
// case so that it reads on in a sentence: "no such file or directory".
std::string SystemReason(int err);

// "<op> <path>: <reason>", e.g. "open /x/kavo.db: permission denied".
Error SystemError(std::string_view op, const std::string& path, int err);

// open(2), tried again while a signal interrupts it. Returns the descriptor,
// or -1 with errno set.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

}  // namespace kavo::platform
