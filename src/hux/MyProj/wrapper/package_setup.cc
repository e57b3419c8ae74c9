/*
 * Runs the core library's set-up once, then gives SuperValue handles a printed form, registers
 * them as a native value type and creates one lasting handle. A handle that is none prints as
 * "<nil>".
 */
#include "hux/MyProj/wrapper/package_setup.h"

#include <mutex>
#include <typeindex>

#include "corekit/format.h"
#include "corekit/package_setup.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace wrapper {

void SetupPackage() {
  static std::once_flag once;
  std::call_once(once, [] {
    corekit::SetupPackage();
    corekit::RegisterValuePrinter(typeid(SuperValue), "*wrapper.SuperValue", [](const std::any& v) {
      const SuperValue& h = *std::any_cast<SuperValue>(&v);
      return h ? h.AsJSONStringEx(false, false) : std::string("<nil>");
    });
    qvsvalue::RegisterNativeType<SuperValue>();
    // Never destroyed: the live-handle count starts at one.
    static SuperValue* keep = new SuperValue(NewSVObject());
    (void)keep;
  });
}

}  // namespace wrapper
