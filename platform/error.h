#pragma once

#include <memory>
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
      : failure_(std::make_unique<Failure>(Failure{std::move(message), code})) {}
  Error(const Error& other) : failure_(other.failure_ ? copy(*other.failure_) : nullptr) {}
  Error& operator=(const Error& other) {
    if (this != &other) failure_ = other.failure_ ? copy(*other.failure_) : nullptr;
    return *this;
  }
  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  ~Error() = default;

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

  bool ok() const { return failure_ == nullptr; }
  explicit operator bool() const { return failure_ != nullptr; }  // true when it failed
  // The empty text for success.
  const std::string& message() const { return failure_ ? failure_->message : noMessage(); }
  // The kind of failure; kOther also for success, which has none.
  ErrorCode code() const { return failure_ ? failure_->code : ErrorCode::kOther; }

  bool IsNotFound() const { return is(ErrorCode::kNotFound); }
  bool IsDamaged() const { return is(ErrorCode::kDamaged); }
  bool IsBusy() const { return is(ErrorCode::kBusy); }
  bool IsIO() const { return is(ErrorCode::kIO); }
  bool IsInvalidArgument() const { return is(ErrorCode::kInvalidArgument); }

 private:
  // Held only by a failure: success, returned for every element of a walk,
  // is one null pointer to make, move and destroy.
  struct Failure {
    std::string message;
    ErrorCode code;
  };
  static std::unique_ptr<Failure> copy(const Failure& f) { return std::make_unique<Failure>(f); }
  static const std::string& noMessage() {
    static const std::string none;
    return none;
  }
  bool is(ErrorCode code) const { return failure_ && failure_->code == code; }

  std::unique_ptr<Failure> failure_;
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
