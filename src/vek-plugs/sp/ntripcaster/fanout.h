// Fanout: the rovers one stream goes to. Each frame is queued on every
// rover as the same shared buffer. Rovers are kept in shards, each served
// in parallel by its sender of the fan-out senders (fanout_senders.h), one
// task per shard and frame, so a frame reaches thousands of rovers in a
// fraction of the time one thread would take, and every rover still gets
// the frames in order (a rover stays in its shard, a shard with its
// sender). Send only queues: it may run on the source's I/O thread; run
// on a worker, it serves one shard itself.
// A shard's size follows the rovers and the cores: at light load each
// core gets a share (1,000 rovers on 15 cores: 15 shards of 67), so that
// no rover waits behind hundreds of sends while cores idle; at heavy load
// shards hold up to kShardRovers, where fewer, larger tasks save CPU, in
// rounds of one a core so that the senders share the rovers evenly
// (5,000 on 15 cores: 30 shards of 167). Never fewer than kMinShardRovers
// a shard: a sender woken for a handful of sends costs more than it
// saves. Up to inlineRovers in all, every shard
// is served on the caller's thread (once the senders have done its
// frames): a few sends cost less than a wake.
//
// A shard's list is shared with the senders that queue a frame on it; a
// join or leave changes it in place when no sender holds it, and copies it
// only when one does, so a login does not copy its shard.
//
// Thread-safe: Add and Remove from the rovers' lanes, Send from the
// source's.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corekit/bytes.h"
#include "vek-plugs/sp/ntripcaster/client.h"
#include "vek-plugs/sp/ntripcaster/fanout_senders.h"

namespace ntripcaster {

class Fanout {
 public:
  static constexpr size_t kShardRovers = 256;
  static constexpr size_t kMinShardRovers = 8;
  static constexpr size_t kInlineRovers = kMinShardRovers;
  // Frames a shard's sender may hold for it: past that a shard misses a
  // frame rather than get it out of order.
  static constexpr int64_t kMaxFramesBehind = 8192;

  // inlineRovers: kInlineRovers unless a test moves the line; cores: the
  // machine's unless a test gives them; senders: the process's unless a
  // test gives its own (it must outlive the fanout).
  explicit Fanout(size_t inlineRovers = kInlineRovers, size_t cores = 0, FanoutSenders* senders = nullptr);
  // The greeting, when given, is queued on the rover first, in the same
  // step: every frame sent after it is queued after it.
  void Add(const ClientPtr& c, std::string_view greeting = {});
  void Remove(const ClientPtr& c);
  // The rovers the frame was handed to.
  size_t Send(const corekit::Bytes& frame);
  size_t Size() const;
  // The rovers a shard takes when the fanout holds total of them.
  size_t ShardRovers(size_t total) const;

 private:
  using Members = std::shared_ptr<std::vector<ClientPtr>>;
  struct Shard {
    size_t sender = 0;  // its sender of the fan-out senders
    // Changed only under mu, and only while nobody else holds it.
    Members members = std::make_shared<std::vector<ClientPtr>>();
    // Frames handed to its sender and not yet queued on its rovers: the
    // caller serves the shard itself only when none is, so that no frame
    // overtakes one still with the sender.
    std::shared_ptr<std::atomic<int64_t>> atWorkers = std::make_shared<std::atomic<int64_t>>(0);
  };

  // REQUIRES: mu held. The shard's list, made its own first if a sender
  // holds it.
  static std::vector<ClientPtr>& ownMembers(Shard& s);

  const size_t inlineRovers;
  const size_t cores;
  FanoutSenders& senders;
  mutable std::mutex mu;
  std::vector<Shard> shards;                       // guarded by mu
  std::unordered_map<const Client*, size_t> where;  // guarded by mu: shard of each rover
};

}  // namespace ntripcaster
