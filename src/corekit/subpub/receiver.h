// Delivery to one subscription, shared by both hubs. Publishers call
// through immutable snapshots outside the hub's lock; a retired receiver
// takes no new deliveries, and WaitIdle lets Unsub return only after the
// deliveries under way have ended, so no callback runs after its Unsub has
// returned. Called from inside any callback, WaitIdle does not wait:
// callbacks that unsubscribe each other (or themselves, on two threads)
// would otherwise wait for each other. Waiting threads are then never
// waited for, so hubs cannot deadlock among themselves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/args.h"
#include "corekit/subpub/subpub.h"

namespace subpub {

class Receiver {
 public:
  Receiver(std::string id, SubCallback fn) : id(std::move(id)), fn(std::move(fn)) {}

  // Calls the callback unless retired; whether it took the message.
  bool Deliver(const std::string& topic, const corekit::Args& args);
  // No delivery starts afterwards. REQUIRES: the hub's write lock (cheap).
  void Retire() { live.store(false); }
  // Waits, bounded, until the deliveries under way end.
  // REQUIRES: no hub lock held (a running callback may need it).
  void WaitIdle();
  bool Idle() const { return busy.load() == 0; }

  const std::string id;
  const SubCallback fn;
  int32_t refN = 0;  // wildcard hub: matching subscriptions; guarded by the hub's lock

 private:
  void Leave();

  std::atomic<int32_t> busy{0};  // deliveries under way
  std::atomic<bool> live{true};
  std::mutex mu;  // pairs with idle
  std::condition_variable idle;
};

using ReceiverPtr = std::shared_ptr<Receiver>;
using Snapshot = std::vector<ReceiverPtr>;
using SnapshotPtr = std::shared_ptr<const Snapshot>;
using ReceiverMap = std::unordered_map<std::string, ReceiverPtr>;

// A fresh snapshot of the map's receivers.
SnapshotPtr MakeSnapshot(const ReceiverMap& sesslst);

// Calls the receivers in order; counts those that took the message and
// stops when max > 0 is reached.
int64_t DeliverAll(const Snapshot& snap, const std::string& topic, int64_t max, const corekit::Args& args);

}  // namespace subpub
