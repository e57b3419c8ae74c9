#include "vek-plugs/3rd/mqtt/delivery.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/format.h"
#include "corekit/grouptask/group_task.h"
#include "hux/goutils/utils/logger.h"

namespace mqtt {

struct DeliveryLane::State {
  struct Item {
    std::function<void()> fn;
    size_t bytes;
  };

  // Runs the queue dry; one drain at a time per lane, so order holds.
  void drain() {
    for (;;) {
      Item it;
      {
        std::lock_guard g(mu);
        if (q.empty()) {
          running = false;
          return;
        }
        it = std::move(q.front());
        q.pop_front();
        held -= it.bytes;
      }
      // A failing subscriber must not stop the lane.
      corekit::DeferCatchPanic([&] { it.fn(); });
    }
  }

  std::string key;
  size_t maxBytes = 0;
  std::mutex mu;
  std::deque<Item> q;    // guarded by mu
  size_t held = 0;       // guarded by mu
  bool running = false;  // guarded by mu: a drain is posted or under way
  std::atomic<int64_t> dropped{0};
};

DeliveryLane::DeliveryLane(size_t maxBytes) : st(std::make_shared<State>()) {
  static std::atomic<int64_t> n{0};
  st->key = corekit::Sprintf("mqtt.deliver:%d", n.fetch_add(1) + 1);
  st->maxBytes = maxBytes;
}

bool DeliveryLane::Push(std::function<void()> fn, size_t bytes) {
  {
    std::lock_guard g(st->mu);
    if (st->held + bytes > st->maxBytes && !st->q.empty()) {
      int64_t n = st->dropped.fetch_add(1) + 1;
      // Said at the first loss and then every 1000th, not per message.
      if (n % 1000 == 1) {
        utils::AppLogger().ErrTypef("mqtt", "[%s]投递队列已满(%d字节), 丢弃消息, 累计丢弃:%d", st->key, st->held, n);
      }
      return false;
    }
    st->q.push_back({std::move(fn), bytes});
    st->held += bytes;
    if (st->running) return true;
    st->running = true;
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
