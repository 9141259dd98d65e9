#pragma once

#include <exception>
#include <iostream>
#include <string_view>

namespace kavo::tools {

// Runs a companion's body so that no exception leaves main: whatever
// escapes (running out of memory, a library's throw no code path
// expected) becomes one line on standard error and exit status 1.
template <typename Fn>
int GuardedMain(std::string_view program, Fn&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::cerr << program << ": out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << program << ": unexpected failure: " << e.what() << "\n";
  } catch (...) {
    std::cerr << program << ": unexpected failure\n";
  }
  return 1;
}

}  // namespace kavo::tools
