#include "vek-plugs/sp/tcpnode/lane.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "corekit/catch_panic.h"
#include "corekit/grouptask/group_task.h"

namespace tcpnode {
namespace {

// Items run by one drain before it yields the worker to other groups.
constexpr int kDrainBatch = 64;
// How long a drain that ran dry waits for more before it ends.
constexpr auto kLinger = std::chrono::microseconds(500);

thread_local int tlInLane = 0;

}  // namespace

Lane::Lane(size_t bound) : bound(bound) {}

bool Lane::InLane() { return tlInLane > 0; }

void Lane::SetResume(std::function<void()> fn) {
  std::lock_guard lock(mu);
  resume = std::move(fn);
}

bool Lane::Paused() const {
  std::lock_guard lock(mu);
  return paused;
}

bool Lane::Drained() const {
  std::lock_guard lock(mu);
  return undone == 0;
}

bool Lane::Post(std::function<void()> fn, size_t bytes) {
  bool start = false;
  bool over = false;
  {
    std::lock_guard lock(mu);
    items.push_back({std::move(fn), bytes});
    held += bytes;
    undone++;
    if (held > bound) paused = over = true;
    start = !running;
    running = true;
    if (lingering) more.notify_one();
  }
  if (start) schedule();
  return !over;
}

void Lane::schedule() {
  auto self = shared_from_this();
  if (!grouptask::DefaultGroupTask()->PostLoneTaskFunc([self] { self->drain(); })) return;
  // The workers are stopping: the items wait for the next Post.
  std::lock_guard lock(mu);
  running = false;
}

void Lane::drain() {
  tlInLane++;
  // Only a stream's chunk makes the drain stay for the next: after a
  // login or an event nothing follows at once, and a worker held for it
  // is a wait and a wake for nothing.
  bool streaming = false;
  for (int n = 0;; n++) {
    Item item;
    {
      std::unique_lock lock(mu);
      if (head == items.size() && streaming) {
        lingering = true;
        more.wait_for(lock, kLinger, [&] { return head < items.size(); });
        lingering = false;
      }
      if (head == items.size()) {
        std::vector<Item>().swap(items);
        head = 0;
        running = false;
        break;
      }
      if (n == kDrainBatch) {
        // Still running: the next drain goes behind the other groups' work.
        tlInLane--;
        schedule();
        return;
      }
      item = std::move(items[head++]);
      if (head == items.size()) {
        items.clear();
        head = 0;
      }
    }
    corekit::DeferCatchPanic([&] { item.fn(); });
    streaming = item.bytes > 0;
    std::function<void()> wake;
    {
      std::lock_guard lock(mu);
      held -= item.bytes;
      undone--;
      if (paused && held <= bound / 2) {
        paused = false;
        wake = resume;
      }
    }
    if (wake) wake();
  }
  tlInLane--;
}

}  // namespace tcpnode
