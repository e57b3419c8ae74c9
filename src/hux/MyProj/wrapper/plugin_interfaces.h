// Optional plugin operations that the host and other plugins probe for at
// run time (dynamic_cast from corekit::Object).
#pragma once

#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace wrapper {

// Reconfiguration in place from a plugin's "conf".
class IReloadConf {
 public:
  virtual ~IReloadConf() = default;
  virtual corekit::Error ReloadConf(const SuperValue& conf) = 0;
};

class IReloadList {
 public:
  virtual ~IReloadList() = default;
  virtual void ReloadList(const SuperValue& list) = 0;
};

// The callee fills the response.
class ISVRequest {
 public:
  virtual ~ISVRequest() = default;
  virtual void RequestSV(const SuperValue& request, const SuperValue& response) = 0;
};

class IFillJsonStatus {
 public:
  virtual ~IFillJsonStatus() = default;
  // true when it filled the target.
  virtual bool FillJsonStatus(const SuperValue& target, const corekit::Args& args) = 0;
};

// (true, its error) when the object offers IReloadConf, else (false, none).
std::pair<bool, corekit::Error> TryReloadConf(corekit::Object* obj, const SuperValue& conf);
bool TryFillJsonStatus(corekit::Object* obj, const SuperValue& target, const corekit::Args& args);

}  // namespace wrapper
