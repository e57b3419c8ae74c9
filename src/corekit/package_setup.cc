#include "corekit/package_setup.h"

#include <mutex>

#include "corekit/time.h"

namespace corekit {

void SetupPackage() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterTimePrinter(); });
}

}  // namespace corekit
