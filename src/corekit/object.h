// Root of every object that callers probe for capabilities at run time.
//
// Objects are held as std::shared_ptr<corekit::Object>; a capability is a
// small abstract class, probed with dynamic_cast at the call.
#pragma once

#include <memory>

namespace corekit {

class Object {
 public:
  virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace corekit
