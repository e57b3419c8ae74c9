#include "vek-plugs/sp/ntripcaster/fanout.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "corekit/grouptask/group_task.h"

namespace ntripcaster {
namespace {

std::string nextName() {
  static std::atomic<int64_t> n{0};
  return "ntripcaster.fanout:" + std::to_string(n.fetch_add(1) + 1);
}

void queueOn(const std::vector<ClientPtr>& rovers, const corekit::Bytes& frame) {
  for (const ClientPtr& c : rovers) c->PostBytes(frame);
}

}  // namespace

Fanout::Fanout(size_t inlineRovers, size_t cores)
    : name(nextName()),
      inlineRovers(inlineRovers),
      cores(std::max<size_t>(1, cores != 0 ? cores : std::thread::hardware_concurrency())) {}

size_t Fanout::ShardRovers(size_t total) const {
  return std::clamp((total + cores - 1) / cores, kMinShardRovers, kShardRovers);
}

void Fanout::Add(const ClientPtr& c) {
  std::lock_guard lock(mu);
  if (where.count(c.get())) return;
  const size_t room = ShardRovers(where.size() + 1);
  size_t best = shards.size();
  for (size_t i = 0; i < shards.size(); i++) {
    if (shards[i].members->size() < room &&
        (best == shards.size() || shards[i].members->size() < shards[best].members->size())) {
      best = i;
    }
  }
  if (best == shards.size()) shards.push_back(Shard{name + ":" + std::to_string(best)});
  auto next = std::make_shared<std::vector<ClientPtr>>(*shards[best].members);
  next->push_back(c);
  shards[best].members = std::move(next);
  where[c.get()] = best;
}

void Fanout::Remove(const ClientPtr& c) {
  std::lock_guard lock(mu);
  auto it = where.find(c.get());
  if (it == where.end()) return;
  Shard& s = shards[it->second];
  auto next = std::make_shared<std::vector<ClientPtr>>(*s.members);
  std::erase(*next, c);
  s.members = std::move(next);
  where.erase(it);
}

size_t Fanout::Send(const corekit::Bytes& frame) {
  std::vector<Shard> now;
  {
    std::lock_guard lock(mu);
    now = shards;
  }
  size_t total = 0;
  for (const Shard& s : now) total += s.members->size();
  // Shards served here; the others are posted first, so that they run
  // while this thread serves these.
  const bool small = total <= inlineRovers;
  std::vector<char> here(now.size());
  for (size_t i = 0; i < now.size(); i++) here[i] = i == 0 || (small && now[i].atWorkers->load() == 0);
  auto workers = grouptask::DefaultGroupTask();
  for (size_t i = 0; i < now.size(); i++) {
    if (here[i] || now[i].members->empty()) continue;
    now[i].atWorkers->fetch_add(1);
    auto task = [members = now[i].members, frame, left = now[i].atWorkers] {
      queueOn(*members, frame);
      left->fetch_sub(1);
    };
    // A group the idle clean-up is removing refuses once; a group 8192
    // frames behind misses this one rather than get it out of order.
    corekit::Error err = workers->PostTaskFunc(now[i].key, task);
    if (err) err = workers->PostTaskFunc(now[i].key, task);
    if (err) now[i].atWorkers->fetch_sub(1);
  }
  for (size_t i = 0; i < now.size(); i++) {
    if (here[i]) queueOn(*now[i].members, frame);
  }
  return total;
}

size_t Fanout::Size() const {
  std::lock_guard lock(mu);
  return where.size();
}

}  // namespace ntripcaster
