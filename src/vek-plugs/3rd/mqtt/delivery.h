// How a message that arrived from the broker reaches a hub's subscribers:
// on the keyed workers, in arrival order per key, never on the MQTT
// library's callback thread. A subscriber that publishes through another
// MQTT client and waits for its answer would otherwise wait for the very
// thread that must report it. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corekit/args.h"

namespace mqtt {

// A key of its own for each receiving client.
std::string NewDeliveryKey();

// Runs fn on the keyed workers under key; on the calling thread when they
// refuse it (stopping, or the key's queue full), so nothing is dropped.
void Deliver(const std::string& key, std::function<void()> fn);

// hub->Pub(topic, 0, args) by Deliver; the hub is kept until then.
template <class Hub>
void DeliverTo(const std::string& key, std::shared_ptr<Hub> hub, std::string topic, corekit::Args args) {
  Deliver(key, [hub = std::move(hub), topic = std::move(topic), args = std::move(args)] { hub->Pub(topic, 0, args); });
}

}  // namespace mqtt
