#include "corekit/subpub/receiver.h"

#include <chrono>
#include <cstdio>

namespace subpub {
namespace {

// The deliveries running on this thread, innermost first.
struct Frame {
  const Receiver* r;
  const Frame* prev;
};
thread_local const Frame* tlTop = nullptr;

// Long enough for any sane callback; past it Unsub returns anyway with a
// notice rather than hang the caller (e.g. when a callback waits for a lock
// the unsubscriber holds).
constexpr auto kWaitIdleLimit = std::chrono::seconds(10);

}  // namespace

bool Receiver::Deliver(const std::string& topic, const corekit::Args& args) {
  // Counted before live is read, while Unsub clears live before it reads
  // the count: one of them sees the other.
  busy.fetch_add(1);
  struct Scope {
    Receiver* self;
    Frame frame;
    ~Scope() {
      tlTop = frame.prev;
      self->Leave();
    }
  } scope{this, {this, tlTop}};
  if (!live.load() || !fn) return false;
  tlTop = &scope.frame;
  return fn(id, topic, args);
}

void Receiver::Leave() {
  busy.fetch_sub(1);
  if (!live.load()) {
    std::lock_guard lock(mu);
    idle.notify_all();
  }
}

void Receiver::WaitIdle() {
  if (tlTop) return;
  std::unique_lock lock(mu);
  if (!idle.wait_for(lock, kWaitIdleLimit, [&] { return busy.load() == 0; })) {
    std::fprintf(stderr, "subpub: callback of [%s] still running after %llds, unsubscribed anyway\n", id.c_str(),
                 static_cast<long long>(kWaitIdleLimit.count()));
  }
}

SnapshotPtr MakeSnapshot(const ReceiverMap& sesslst) {
  auto snap = std::make_shared<Snapshot>();
  snap->reserve(sesslst.size());
  for (const auto& [id, r] : sesslst) snap->push_back(r);
  return snap;
}

int64_t DeliverAll(const Snapshot& snap, const std::string& topic, int64_t max, const corekit::Args& args) {
  int64_t taken = 0;
  for (const ReceiverPtr& r : snap) {
    if (r->Deliver(topic, args) && ++taken == max) break;
  }
  return taken;
}

}  // namespace subpub
