#pragma once

#include <cstddef>

namespace kavo::platform {

// Copies n bytes out of a read-only file mapping. The pages behind a
// mapping can vanish: another program may cut the file short, or the disk
// may fail to deliver them, and touching them then raises SIGBUS. Here that
// signal ends the copy instead of the process: the result is false and
// dst holds an unspecified prefix. The caller then reads the same bytes
// with a system call, which reports what is wrong as an error.
//
// The first call installs a SIGBUS handler for the process. A SIGBUS that
// does not come from a copy under way on the same thread is passed on to
// the handler that was installed before (by default: the process ends).
bool CopyFromMapping(char* dst, const char* src, size_t n);

}  // namespace kavo::platform
