// Optional capabilities of shared objects (connections, stream objects,
// clients), probed at the call with dynamic_cast from corekit::Object.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"

namespace corekit {

// The general close operation.
class Closer {
 public:
  virtual ~Closer() = default;
  virtual Error Close() = 0;
};

class CheckEngineStarter {
 public:
  virtual ~CheckEngineStarter() = default;
  virtual Error CheckStart() = 0;
};

class ActionExecutor {
 public:
  virtual ~ActionExecutor() = default;
  virtual std::pair<std::any, Error> ExecuteAction(int64_t action, const Args& args) = 0;
};

class StatuGetter {
 public:
  virtual ~StatuGetter() = default;
  virtual std::string GetStatus(const Args& args) = 0;
};

// The object held by a value (a std::shared_ptr<corekit::Object>), or null.
Object* ObjectOf(const std::any& value);

}  // namespace corekit
