// BlockCounter: a counting semaphore of a fixed number of slots that lists
// the holders which took their slot with BeginUse2 (id, time, call stack and
// a debug text the holder keeps up to date), for status pages that show
// what holds the slots.
//
// Thread-safe. BeginUse and BeginUse2 wait until a slot is free; a slot
// given back without a matching take is refused with a "[BUG]" line on
// standard error instead of waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/time.h"
#include "hux/goutils/utils/sync_map_group.h"

namespace utils {

class BlockCounter;

// One holder taken with BeginUse2.
class BlockItem {
 public:
  // Gives the slot back and unregisters the holder; a second call gives
  // nothing back and writes a "[BUG]" line.
  void EndUse();
  // The holder's free text (the running query, say); any thread.
  void SetDebugInfo(std::string text);
  std::string GetDebugInfo() const;

  uint64_t id = 0;
  // Of the taking thread, as return addresses: made into text only when
  // a status page shows the holder.
  std::vector<void*> callstack;
  corekit::Time beginT;

 private:
  friend class BlockCounter;
  std::weak_ptr<BlockCounter> owner;
  std::atomic<bool> ended_{false};
  mutable std::mutex mu_;
  std::string DebugInfo;  // guarded by mu_
};

class BlockCounter : public std::enable_shared_from_this<BlockCounter> {
 public:
  // A max below 1 throws std::invalid_argument: no slot could ever be
  // taken. Use NewBlockCounter.
  explicit BlockCounter(int32_t max);
  BlockCounter(const BlockCounter&) = delete;
  BlockCounter& operator=(const BlockCounter&) = delete;

  // Waits until a slot is free and takes it.
  void BeginUse();
  // Takes a free slot without waiting.
  bool TryBeginUse();
  void EndUse();
  // BeginUse, then registers the holder.
  std::shared_ptr<BlockItem> BeginUse2();

  // Slots in use.
  int32_t UseCnt() const;
  int32_t Max() const { return max; }
  BlockCounter& ConfigID(std::string id);
  // "max:%d, block cnt:%d\r\n", then the registered holders, oldest first.
  std::string String() const;

  std::string Id;  // set before the counter is shared

 private:
  friend class BlockItem;
  // false (and a "[BUG]" line) when every slot is free already.
  bool giveBack(std::string_view who);

  GSyncMapGroup blockMap;  // holder id (uint64_t) -> shared_ptr<BlockItem>
  const int32_t max;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  int32_t free_ = 0;  // guarded by mu_: free slots
};

std::shared_ptr<BlockCounter> NewBlockCounter(int32_t n);

}  // namespace utils
