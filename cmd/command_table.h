#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "cmd/handlers.h"

namespace kavo::cmd {

// One row of the operation table: the word typed after kavo, the handler it
// runs and its help lines in print order. A help line carries its own leading
// blanks (continuation lines are indented to line up under the first).
struct Operation {
  std::string_view word;
  Handler handler;
  std::span<const std::string_view> help;
};

// The 19 operations in their fixed table order. This table is the single
// source for dispatch (FindOperation), for help and for the shell completion
// word list (OperationWords). It is constant data, so "building" it at
// start-up costs nothing.
std::span<const Operation> Operations();

// The row whose word equals `word` byte for byte (case matters, no
// abbreviations), or nullptr.
const Operation* FindOperation(std::string_view word);

// The operation words in table order.
std::vector<std::string_view> OperationWords();

}  // namespace kavo::cmd
