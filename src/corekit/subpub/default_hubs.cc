#include "corekit/subpub/default_hubs.h"

namespace subpub {

const std::shared_ptr<Subchannel>& DefaultSubchannel() {
  static auto* hub = new std::shared_ptr<Subchannel>(NewSubchannel());
  return *hub;
}

const std::shared_ptr<Subscribe>& DefaultSubscribe() {
  static auto* hub = new std::shared_ptr<Subscribe>(NewSubscribe());
  return *hub;
}

}  // namespace subpub
