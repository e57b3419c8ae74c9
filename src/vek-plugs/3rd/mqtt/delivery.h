// How messages that arrived from the broker reach a hub's subscribers: on
// the keyed workers, in arrival order per client, never on the MQTT
// library's callback thread. A subscriber that publishes through another
// MQTT client and waits for its answer would otherwise wait for the very
// thread that must report it (the library serves all its clients on one
// thread), and that thread also keeps every client's keep-alive.
//
// A lane queues without bound in count, so a burst never waits on the
// library's thread and never overtakes what is queued; what it holds is
// bounded in bytes, counting every heap block a queued message keeps (for
// ten-byte messages the blocks around the payload are thirty times its
// size): beyond kMaxLaneBytes a message is dropped, counted, shown by its
// client's status and logged once a minute. A drain that gave back much
// asks for the freed pages to be returned to the system. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corekit/args.h"

namespace mqtt {

inline constexpr size_t kMaxLaneBytes = size_t{64} << 20;

// What the allocator takes for a block of n bytes, its header included.
size_t HeapBlock(size_t n);
// The heap blocks of a text beyond its object (none while it is short).
size_t HeldBytes(const std::string& text);
// The heap blocks of an argument vector and the values in it.
size_t HeldBytes(const corekit::Args& args);

class DeliveryLane {
 public:
  // A key of its own on the keyed workers; maxBytes bounds what it holds;
  // who names its owner in the log.
  explicit DeliveryLane(std::string who, size_t maxBytes = kMaxLaneBytes);

  // Runs fn after every fn pushed before it; bytes is what fn holds on the
  // heap until then (the lane adds its own slot). False when the lane is
  // full: fn is dropped.
  bool Push(std::function<void()> fn, size_t bytes);
  // hub->Pub(topic, 0, args) through Push; the hub is kept until then.
  template <class Hub>
  bool PushPub(std::shared_ptr<Hub> hub, std::string topic, corekit::Args args) {
    const size_t held = HeldBytes(topic) + HeldBytes(args);
    auto fn = [hub = std::move(hub), topic = std::move(topic), args = std::move(args)] { hub->Pub(topic, 0, args); };
    return Push(std::move(fn), held + HeapBlock(sizeof fn));
  }

  int64_t Dropped() const;
  // ", dropped:%d" once a message was dropped, else "".
  std::string DroppedText() const;

  struct State;

 private:
  std::shared_ptr<State> st;
};

}  // namespace mqtt
