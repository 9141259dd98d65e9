#pragma once

#include <string>
#include <utility>

namespace kavo::platform {

// What kind of failure an Error is, for callers that act on it: they ask
// the code, never the wording, which is for the user.
enum class ErrorCode {
  kOther,            // no more specific kind given
  kNotFound,         // a file, bucket or key that is not there
  kDamaged,          // stored bytes that break the file's rules
  kBusy,             // held by something else at the moment
  kIO,               // the operating system refused or failed
  kInvalidArgument,  // a text or value that cannot be read or used
};

// The outcome of an operation that can fail. An empty Error means success;
// otherwise it carries the message text that the user may see, exactly as
// the system words it, and its kind. Nothing in kavo throws across a
// layer: every failure travels as one of these.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message) : Error(ErrorCode::kOther, std::move(message)) {}
  Error(ErrorCode code, std::string message)
      : message_(std::move(message)), code_(code), failed_(true) {}

  static Error NotFound(std::string message) {
    return Error(ErrorCode::kNotFound, std::move(message));
  }
  static Error Damaged(std::string message) {
    return Error(ErrorCode::kDamaged, std::move(message));
  }
  static Error Busy(std::string message) { return Error(ErrorCode::kBusy, std::move(message)); }
  static Error IO(std::string message) { return Error(ErrorCode::kIO, std::move(message)); }
  static Error InvalidArgument(std::string message) {
    return Error(ErrorCode::kInvalidArgument, std::move(message));
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return failed_; }  // true when it failed
  const std::string& message() const { return message_; }
  // The kind of failure; kOther also for success, which has none.
  ErrorCode code() const { return code_; }

  bool IsNotFound() const { return failed_ && code_ == ErrorCode::kNotFound; }
  bool IsDamaged() const { return failed_ && code_ == ErrorCode::kDamaged; }
  bool IsBusy() const { return failed_ && code_ == ErrorCode::kBusy; }
  bool IsIO() const { return failed_ && code_ == ErrorCode::kIO; }
  bool IsInvalidArgument() const { return failed_ && code_ == ErrorCode::kInvalidArgument; }

 private:
  std::string message_;
  ErrorCode code_ = ErrorCode::kOther;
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
Result<T> Fail(Error err) {
  return Result<T>{T{}, std::move(err)};
}
template <class T>
Result<T> Fail(std::string message) {
  return Fail<T>(Error(std::move(message)));
}

}  // namespace kavo::platform
