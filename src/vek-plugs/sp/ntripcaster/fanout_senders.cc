/*
 * Each sender is one thread draining its own bounded queue, so tasks posted to the same index run
 * in order.
 */
#include "vek-plugs/sp/ntripcaster/fanout_senders.h"

#include <algorithm>

#include "corekit/catch_panic.h"

namespace ntripcaster {

FanoutSenders::FanoutSenders(size_t threads, size_t queueTasks) {
  // hardware_concurrency may return 0; at least one sender keeps the modulo in Pick and Post
  // defined.
  const size_t n = std::max<size_t>(1, threads != 0 ? threads : std::thread::hardware_concurrency());
  for (size_t i = 0; i < n; i++) {
    senders.push_back(std::make_unique<Sender>(queueTasks));
    Sender& s = *senders.back();
    s.thread = std::thread([&s] { corekit::DeferCatchPanic([&s] { serve(s); }); });
  }
}

FanoutSenders::~FanoutSenders() {
  for (auto& s : senders) s->tasks.Close();
  for (auto& s : senders) s->thread.join();
}

size_t FanoutSenders::Pick() { return next.fetch_add(1) % senders.size(); }

bool FanoutSenders::Post(size_t sender, std::function<void()> fn) {
  return senders[sender % senders.size()]->tasks.TryPush(std::move(fn));
}

void FanoutSenders::serve(Sender& s) {
  std::function<void()> fn;
  while (s.tasks.PopWait(fn) == tasks::PopStatus::kOk) {
    corekit::DeferCatchPanic(fn);
    // Drops the captures before PopWait blocks: an idle sender still holding a shard's list would
    // make Fanout::ownMembers copy it.
    fn = nullptr;
  }
}

FanoutSenders& FanoutSenders::Default() {
  // Never deleted, so no destructor joins the threads at exit.
  static FanoutSenders& all = *new FanoutSenders();
  return all;
}

}  // namespace ntripcaster
