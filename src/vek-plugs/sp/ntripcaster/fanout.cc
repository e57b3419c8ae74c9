#include "vek-plugs/sp/ntripcaster/fanout.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "vek-plugs/sp/tcpnode/lane.h"

namespace ntripcaster {
namespace {

void queueOn(const std::vector<ClientPtr>& rovers, const corekit::Bytes& frame) {
  for (const ClientPtr& c : rovers) c->PostBytes(frame);
}

}  // namespace

Fanout::Fanout(size_t inlineRovers, size_t cores, FanoutSenders* senders)
    : inlineRovers(inlineRovers),
      cores(std::max<size_t>(1, cores != 0 ? cores : std::thread::hardware_concurrency())),
      senders(senders ? *senders : FanoutSenders::Default()) {}

size_t Fanout::ShardRovers(size_t total) const {
  // Shards come in rounds of one a core, as few rounds as kShardRovers
  // allows, so that every sender ends up with as many rovers.
  const size_t round = cores * kShardRovers;
  const size_t rounds = std::max<size_t>(1, (total + round - 1) / round);
  return std::clamp((total + cores * rounds - 1) / (cores * rounds), kMinShardRovers, kShardRovers);
}

void Fanout::Add(const ClientPtr& c, std::string_view greeting) {
  std::lock_guard lock(mu);
  if (where.count(c.get())) return;
  if (!greeting.empty()) c->PostBuf(greeting);
  const size_t room = ShardRovers(where.size() + 1);
  size_t best = shards.size();
  for (size_t i = 0; i < shards.size(); i++) {
    if (shards[i].members->size() < room &&
        (best == shards.size() || shards[i].members->size() < shards[best].members->size())) {
      best = i;
    }
  }
  if (best == shards.size()) shards.push_back(Shard{senders.Pick()});
  ownMembers(shards[best]).push_back(c);
  where[c.get()] = best;
}

std::vector<ClientPtr>& Fanout::ownMembers(Shard& s) {
  // Others take the list only under mu: held by nobody else now, nobody
  // can take it while we change it. The acquire pairs with the release of
  // the last sender that let go of it, whose reads are then done.
  if (s.members.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);
  } else {
    s.members = std::make_shared<std::vector<ClientPtr>>(*s.members);
  }
  return *s.members;
}

void Fanout::Remove(const ClientPtr& c) {
  std::lock_guard lock(mu);
  auto it = where.find(c.get());
  if (it == where.end()) return;
  std::vector<ClientPtr>& members = ownMembers(shards[it->second]);
  // A shard's order is nobody's: the last rover takes the leaver's place.
  auto at = std::find(members.begin(), members.end(), c);
  if (at != members.end()) {
    *at = std::move(members.back());
    members.pop_back();
  }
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
  // Up to inlineRovers every shard is served here, else every shard goes
  // to its sender, all posted first so that they run in parallel; a worker
  // (a lane) that sends serves one of them itself, an I/O thread none.
  const bool small = total <= inlineRovers;
  bool serveOne = !small && tcpnode::Lane::InLane();
  std::vector<const Shard*> here;
  for (const Shard& s : now) {
    if (s.members->empty()) continue;
    if ((small || serveOne) && s.atWorkers->load() == 0) {
      here.push_back(&s);
      serveOne = false;
      continue;
    }
    if (s.atWorkers->fetch_add(1) >= kMaxFramesBehind ||
        !senders.Post(s.sender, [members = s.members, frame, left = s.atWorkers] {
          queueOn(*members, frame);
          left->fetch_sub(1);
        })) {
      s.atWorkers->fetch_sub(1);
    }
  }
  for (const Shard* s : here) queueOn(*s->members, frame);
  return total;
}

size_t Fanout::Size() const {
  std::lock_guard lock(mu);
  return where.size();
}

}  // namespace ntripcaster
