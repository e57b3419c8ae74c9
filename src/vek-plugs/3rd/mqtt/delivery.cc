#include "vek-plugs/3rd/mqtt/delivery.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "hux/goutils/utils/failure_tally.h"
#include "platform/httpserver/heap_trim.h"

namespace mqtt {

size_t HeapBlock(size_t n) {
  // glibc: an 8-byte header, blocks in steps of 16, at least 32.
  return std::max<size_t>(32, (n + 8 + 15) / 16 * 16);
}

size_t HeldBytes(const std::string& text) {
  std::string empty;
  return text.capacity() > empty.capacity() ? HeapBlock(text.capacity() + 1) : 0;
}

namespace {

// std::any keeps a value in place only when it fits a pointer.
template <class T>
size_t boxed() {
  return sizeof(T) > sizeof(void*) ? HeapBlock(sizeof(T)) : 0;
}

size_t heldBy(const std::any& v) {
  if (const auto* s = std::any_cast<std::string>(&v)) return boxed<std::string>() + HeldBytes(*s);
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) {
    // The shared text's block (with its count) and the payload's own.
    constexpr size_t kSharedCount = 16;
    return boxed<corekit::Bytes>() + HeapBlock(kSharedCount + sizeof(std::string)) +
           (b->size() > 15 ? HeapBlock(b->size() + 1) : 0);
  }
  if (v.type() == typeid(int64_t) || v.type() == typeid(bool) || v.type() == typeid(double)) return 0;
  return HeapBlock(2 * sizeof(void*));  // another kind: small, boxed
}

}  // namespace

size_t HeldBytes(const corekit::Args& args) {
  size_t n = args.capacity() > 0 ? HeapBlock(args.capacity() * sizeof(std::any)) : 0;
  for (const std::any& v : args) n += heldBy(v);
  return n;
}

struct DeliveryLane::State {
  struct Item {
    std::function<void()> fn;
    size_t bytes;
  };

  // Runs the queue dry; one drain at a time per lane, so order holds.
  void drain() {
    size_t freed = 0;
    for (;;) {
      Item it;
      {
        std::lock_guard g(mu);
        if (q.empty()) {
          running = false;
          // A long queue leaves its pages in the allocator's heaps.
          httpserver::NoteFreed(freed);
          return;
        }
        it = std::move(q.front());
        q.pop_front();
        held -= it.bytes;
        freed += it.bytes;
      }
      // A failing subscriber must not stop the lane.
      corekit::DeferCatchPanic([&] { it.fn(); });
    }
  }

  std::string key;
  size_t maxBytes = 0;
  std::unique_ptr<utils::FailureTally> drops;
  std::mutex mu;
  std::deque<Item> q;    // guarded by mu
  size_t held = 0;       // guarded by mu
  bool running = false;  // guarded by mu: a drain is posted or under way
  std::atomic<int64_t> dropped{0};
};

DeliveryLane::DeliveryLane(std::string who, size_t maxBytes) : st(std::make_shared<State>()) {
  static std::atomic<int64_t> n{0};
  st->key = corekit::Sprintf("mqtt.deliver:%d", n.fetch_add(1) + 1);
  st->maxBytes = maxBytes;
  st->drops = std::make_unique<utils::FailureTally>("mqtt", std::move(who));
}

bool DeliveryLane::Push(std::function<void()> fn, size_t bytes) {
  bytes += sizeof(State::Item);
  bool full = false;
  {
    std::lock_guard g(st->mu);
    full = st->held + bytes > st->maxBytes && !st->q.empty();
    if (!full) {
      st->q.push_back({std::move(fn), bytes});
      st->held += bytes;
      if (st->running) return true;
      st->running = true;
    }
  }
  if (full) {
    st->dropped.fetch_add(1);
    st->drops->Note("full", corekit::Sprintf("投递队列已满(%d字节), 丢弃消息", st->maxBytes));
    return false;
  }
  // The workers refuse only while the process stops: the drain then runs
  // here, still after what was queued.
  if (grouptask::DefaultGroupTask()->PostTaskFunc(st->key, [s = st] { s->drain(); })) st->drain();
  return true;
}

int64_t DeliveryLane::Dropped() const { return st->dropped.load(); }

std::string DeliveryLane::DroppedText() const {
  int64_t n = Dropped();
  return n > 0 ? corekit::Sprintf(", dropped:%d", n) : std::string();
}

}  // namespace mqtt
