// Error values: a cheap, nullable handle to a message text and an optional
// integer code. A default-constructed Error means "no error".
//
// Two errors are equal only when they are the same value (identity), so
// process-wide errors such as ErrUnsupported are compared with ==.
// Thread-safe: an Error is immutable once made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/immortal.h"

namespace corekit {

// Named ErrorValue so that the member Error() can keep its name; callers
// use the alias corekit::Error.
class ErrorValue {
 public:
  ErrorValue() = default;
  explicit ErrorValue(std::string text, int64_t code = 0);

  explicit operator bool() const { return rep_ != nullptr; }

  // The message text; empty for "no error".
  const std::string& Error() const;
  int64_t Code() const { return rep_ ? rep_->code : 0; }

  // A new error with the same text and another code.
  ErrorValue WithCode(int64_t code) const;

  friend bool operator==(const ErrorValue& a, const ErrorValue& b) { return a.rep_ == b.rep_; }

 private:
  struct Rep {
    std::string text;
    int64_t code;
  };
  std::shared_ptr<const Rep> rep_;
};

using Error = ErrorValue;

inline Error NewError(std::string text, int64_t code = 0) { return Error(std::move(text), code); }

// A process-wide error value (compared by identity), never destroyed.
inline const Error& NewProcessError(std::string text, int64_t code = 0) {
  return Immortal<Error>(std::move(text), code);
}

}  // namespace corekit
