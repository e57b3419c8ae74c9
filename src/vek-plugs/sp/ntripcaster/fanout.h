// Fanout: the rovers one stream goes to. Each frame is queued on every
// rover as the same shared buffer. Rovers are kept in shards of at most
// kShardRovers: the first shard is served on the sender's thread, the
// others in parallel on the keyed workers, one task per shard and frame,
// so a frame reaches thousands of rovers in a fraction of the time one
// thread would take, and every rover still gets the frames in order.
// Up to kInlineRovers in all (inlineRovers), every shard is served on the
// sender's thread (once the workers have done its frames): shards left
// sparse by rovers that went cost no more there than one full shard. Above
// it the hand-over pays: a send to a rover costs microseconds, so a worker
// woken per further shard brings the last rover its frame in a fraction of
// the time the sender alone would take for them all.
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
  static constexpr size_t kInlineRovers = kShardRovers;

  // inlineRovers: kInlineRovers unless a test moves the line.
  explicit Fanout(size_t inlineRovers = kInlineRovers);
  void Add(const ClientPtr& c);
  void Remove(const ClientPtr& c);
  // The rovers the frame was handed to.
  size_t Send(const corekit::Bytes& frame);
  size_t Size() const;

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
  mutable std::mutex mu;
  std::vector<Shard> shards;                       // guarded by mu
  std::unordered_map<const Client*, size_t> where;  // guarded by mu: shard of each rover
};

}  // namespace ntripcaster
