// Periodic cleaning of a wildcard hub. A hub keeps one publish channel per
// distinct topic ever published until something cleans it, so every
// owner whose remote side brings topic names of its own (Redis channels,
// Kafka and MQTT topics) starts the cleaning with its hub and stops it
// when it closes. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "corekit/error.h"
#include "corekit/time.h"
#include "vek-plugs/sp/sputils/subscribe.h"

namespace sputils {

inline constexpr corekit::Duration kChannelCleanInterval = 60 * corekit::Second;

// Runs hub.CleanChannels every kChannelCleanInterval on the default patrol
// task under the owner's id (unique per owner), until StopChannelCleaning
// or the hub is gone. Starting again under the same id replaces the hub.
corekit::Error StartChannelCleaning(const std::string& ownerID, std::weak_ptr<Subscribe> hub);
void StopChannelCleaning(const std::string& ownerID);

}  // namespace sputils
