/*
 * Probes an object for an optional interface by dynamic_cast and forwards the call; a null object
 * counts as one without the interface.
 */
#include "hux/MyProj/wrapper/plugin_interfaces.h"

namespace wrapper {

std::pair<bool, corekit::Error> TryReloadConf(corekit::Object* obj, const SuperValue& conf) {
  auto* r = dynamic_cast<IReloadConf*>(obj);
  if (r == nullptr) return {false, corekit::Error()};
  return {true, r->ReloadConf(conf)};
}

bool TryFillJsonStatus(corekit::Object* obj, const SuperValue& target, const corekit::Args& args) {
  auto* f = dynamic_cast<IFillJsonStatus*>(obj);
  return f != nullptr && f->FillJsonStatus(target, args);
}

}  // namespace wrapper
