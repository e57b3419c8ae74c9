// How messages that arrived from the broker reach a hub's subscribers: on
// the keyed workers, in arrival order per client, never on the MQTT
// library's callback thread. A subscriber that publishes through another
// MQTT client and waits for its answer would otherwise wait for the very
// thread that must report it (the library serves all its clients on one
// thread), and that thread also keeps every client's keep-alive.
//
// A lane queues without bound in count, so a burst never waits on the
// library's thread and never overtakes what is queued; what it holds is
// bounded in bytes: beyond kMaxLaneBytes a message is dropped, counted,
// logged and shown by its client's status. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corekit/args.h"

namespace mqtt {

inline constexpr size_t kMaxLaneBytes = size_t{64} << 20;

class DeliveryLane {
 public:
  // A key of its own on the keyed workers; maxBytes bounds what it holds.
  explicit DeliveryLane(size_t maxBytes = kMaxLaneBytes);

  // Runs fn after every fn pushed before it; bytes is what it holds until
  // then. False when the lane is full: fn is dropped.
  bool Push(std::function<void()> fn, size_t bytes);
  // hub->Pub(topic, 0, args) through Push; the hub is kept until then.
  template <class Hub>
  bool PushPub(std::shared_ptr<Hub> hub, std::string topic, corekit::Args args, size_t bytes) {
    return Push([hub = std::move(hub), topic = std::move(topic), args = std::move(args)] { hub->Pub(topic, 0, args); },
                bytes + topic.size());
  }

  int64_t Dropped() const;
  // ", dropped:%d" once a message was dropped, else "".
  std::string DroppedText() const;

  struct State;

 private:
  std::shared_ptr<State> st;
};

}  // namespace mqtt
