// MemBlockSyncList: a locked byte queue made of pooled blocks with a limit
// on the bytes it holds (the send queue of a TCP connection). Every block
// but the last is full; a write is all or nothing against the limit.
//
// The blocks are chained through themselves: queueing one allocates
// nothing beside it.
//
// Thread-safe: a reader-writer lock guards size, memlst and the chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "hux/goutils/utils/mem_block.h"

namespace utils {

class MemBlockSyncList {
 public:
  MemBlockSyncList(std::shared_ptr<MemBlockPool> pool, int64_t limit);
  ~MemBlockSyncList();  // queued blocks go back to their pool
  MemBlockSyncList(const MemBlockSyncList&) = delete;
  MemBlockSyncList& operator=(const MemBlockSyncList&) = delete;

  // Limits above 1024 up to 10485760 bytes are taken; any other gives 10240.
  void ConfigMaxSize(int64_t limit);
  int64_t Size() const;
  int64_t Count() const;
  std::string CacheInfo() const;  // "<blocks>, <bytes>(B)"

  // (len, none), or (0, error) queueing nothing when the limit would be
  // passed or new blocks are needed after Close.
  std::pair<int64_t, corekit::Error> Write(std::string_view bytes);
  // The oldest block, now the caller's (it is not put back); null when empty.
  MemBlockPtr PopMemBlock();
  // A copy of the oldest block's bytes, the block going back to its pool.
  std::optional<std::string> PopCopyBuf();
  // All queued bytes in order; nothing is removed.
  std::string GetBytes() const;
  void Reset();
  // Cuts the queue off from its pool.
  void Close();

 private:
  // REQUIRES: lock held for writing.
  MemBlockPtr TakeFirst();

  int64_t size = 0;  // guarded by lock
  std::atomic<int64_t> max_size{0};
  std::shared_ptr<MemBlockPool> memlst;  // guarded by lock
  mutable std::shared_mutex lock;
  MemBlockPtr first_;         // guarded by lock
  MemBlock* last_ = nullptr;  // guarded by lock
  int64_t count_ = 0;         // guarded by lock
};

std::shared_ptr<MemBlockSyncList> NewMemBlockSyncListEx(std::shared_ptr<MemBlockPool> pool,
                                                        int64_t limit);

}  // namespace utils
