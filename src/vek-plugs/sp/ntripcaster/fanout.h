// Fanout: the rovers one stream goes to. Each frame is queued on every
// rover as the same shared buffer. Rovers are kept in shards: the first
// shard is served on the sender's thread, the others in parallel on the
// keyed workers, one task per shard and frame, so a frame reaches
// thousands of rovers in a fraction of the time one thread would take,
// and every rover still gets the frames in order (a rover stays in its
// shard).
// A shard's size follows the rovers and the cores: at light load each
// core gets a share (1,000 rovers on 15 cores: 15 shards of 67), so that
// no rover waits behind hundreds of sends while cores idle; at heavy load
// shards hold kShardRovers, where fewer, larger tasks save CPU. Never
// fewer than kMinShardRovers a shard: a worker woken for a handful of
// sends costs more than it saves. Up to inlineRovers in all, every shard
// is served on the sender's thread (once the workers have done its
// frames).
//
// Thread-safe: Add and Remove from the rovers' lanes, Send from the
// source's.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/bytes.h"
#include "vek-plugs/sp/ntripcaster/client.h"

namespace ntripcaster {

class Fanout {
 public:
  static constexpr size_t kShardRovers = 256;
  static constexpr size_t kMinShardRovers = 8;
  static constexpr size_t kInlineRovers = kMinShardRovers;

  // inlineRovers: kInlineRovers unless a test moves the line; cores: the
  // machine's unless a test gives them.
  explicit Fanout(size_t inlineRovers = kInlineRovers, size_t cores = 0);
  void Add(const ClientPtr& c);
  void Remove(const ClientPtr& c);
  // The rovers the frame was handed to.
  size_t Send(const corekit::Bytes& frame);
  size_t Size() const;
  // The rovers a shard takes when the fanout holds total of them.
  size_t ShardRovers(size_t total) const;

 private:
  using Members = std::shared_ptr<const std::vector<ClientPtr>>;
  struct Shard {
    std::string key;  // its group of the keyed workers
    Members members = std::make_shared<const std::vector<ClientPtr>>();
    // Frames handed to its group and not yet queued on its rovers: the
    // sender serves the shard itself only when none is, so that no frame
    // overtakes one still with the workers.
    std::shared_ptr<std::atomic<int64_t>> atWorkers = std::make_shared<std::atomic<int64_t>>(0);
  };

  const std::string name;
  const size_t inlineRovers;
  const size_t cores;
  mutable std::mutex mu;
  std::vector<Shard> shards;                       // guarded by mu
  std::unordered_map<const Client*, size_t> where;  // guarded by mu: shard of each rover
};

}  // namespace ntripcaster
