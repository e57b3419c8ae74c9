#include "corekit/capabilities.h"

namespace corekit {

Object* ObjectOf(const std::any& value) {
  const auto* p = std::any_cast<ObjectPtr>(&value);
  return p ? p->get() : nullptr;
}

}  // namespace corekit
