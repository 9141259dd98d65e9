#pragma once

#include <string>
#include <utility>

namespace kavo::platform {

// The outcome of an operation that can fail. An empty Error means success;
// otherwise it carries the message text that the user may see, exactly as
// the system words it. Nothing in kavo throws across a layer: every
// failure travels as one of these.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return failed_; }  // true when it failed
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

// A value together with an Error, in the (value, err) style: when err is
// set, value holds whatever the operation documents for that case
// (usually its default).
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error err;

  bool ok() const { return err.ok(); }
};

// Builds a failed Result whose value is T's default.
template <class T>
Result<T> Fail(std::string message) {
  return Result<T>{T{}, Error(std::move(message))};
}

}  // namespace kavo::platform
