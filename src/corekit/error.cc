/*
 * Builds immutable, shared error values and gives the empty value a text too, so callers may read
 * the message without a null check.
 */
#include "corekit/error.h"

#include "corekit/immortal.h"

namespace corekit {

ErrorValue::ErrorValue(std::string text, int64_t code)
    : rep_(std::make_shared<const Rep>(Rep{std::move(text), code})) {}

const std::string& ErrorValue::Error() const {
  static const std::string& empty = corekit::Immortal<std::string>();
  return rep_ ? rep_->text : empty;
}

ErrorValue ErrorValue::WithCode(int64_t code) const {
  return ErrorValue(Error(), code);
}

}  // namespace corekit
