// The process's default hubs, made on first use and never destroyed
// (publishers may still run while the process shuts down).
#pragma once

#include <memory>

#include "corekit/subpub/subchannel.h"
#include "corekit/subpub/subscribe.h"

namespace subpub {

// The process exact-topic hub.
const std::shared_ptr<Subchannel>& DefaultSubchannel();
// The process wildcard hub (the plugin registry's events).
const std::shared_ptr<Subscribe>& DefaultSubscribe();

}  // namespace subpub
