// Fixed-size byte blocks recycled through a pool, so that busy senders
// append and drain bytes without allocating once the pool is warm. A
// block, its bytes and its shared count live in one slot of slabs of their
// own (block_slabs.h), which go back to the system once a burst has
// drained; the pool keeps at most 16 KiB of idle blocks. A block takes
// nothing from the heap: the small pieces of a burst, freed last, would
// keep the heap of the sending thread at its peak.
//
// MemBlockPool is thread-safe; a block handed out belongs to one user at a
// time. Pools are made by NewMemBlockPool (blocks refer back to it weakly:
// a block outliving its pool is simply freed).
#pragma once

#include <algorithm>
#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/utils/block_slabs.h"

namespace utils {

class MemBlockPool;

class MemBlock : public std::enable_shared_from_this<MemBlock> {
 public:
  ~MemBlock();

  // The written bytes (a view into data).
  std::string_view GetBytes() const { return std::string_view(data.data(), std::min<size_t>(write_idx, data.size())); }
  // Copies what fits after write_idx; the count may be less than the input.
  std::pair<int64_t, corekit::Error> Write(std::string_view bytes);
  // With an owner pool: clears tag and puts the block back; else nothing.
  void Release2Pool();
  // Clears tag, then puts the block back when it has an owner pool.
  void ReleaseAuto();

  uint16_t write_idx = 0;
  uint16_t read_idx = 0;  // reset on hand-out; nothing advances it
  std::span<char> data;  // in the block's slot, behind it; empty once detached
  std::any tag;
  std::weak_ptr<MemBlockPool> ownerPool;  // empty once detached

 private:
  friend class MemBlockPool;
  friend class MemBlockSyncList;

  std::shared_ptr<std::atomic<int32_t>> alive_;  // the making pool's block_cnt
  std::atomic<bool> idle_{false};               // lying in the free pool
  std::shared_ptr<MemBlock> next_;              // the next block of the queue holding it
};

using MemBlockPtr = std::shared_ptr<MemBlock>;

class MemBlockPool : public std::enable_shared_from_this<MemBlockPool> {
 public:
  // Throws std::invalid_argument for block size 0 (no write could finish).
  explicit MemBlockPool(uint16_t block_size);

  // A new block of block_size zero bytes, counted in block_cnt until destroyed.
  MemBlockPtr NewFunc();
  // A free block (or a new one) with no tag and both indexes 0; the bytes
  // keep their old contents.
  MemBlockPtr GetBlock();
  // Blocks of the current size go back to the free pool; others are
  // detached (no owner, no data) and never pooled. A block already lying in
  // the pool is not added twice.
  void PutBack(const MemBlockPtr& block);
  int32_t GetBlockAliveNum() const { return block_cnt->load(); }
  // Throws std::invalid_argument for 0.
  void ConfigMemBlockSize(uint16_t block_size);

 private:
  std::shared_ptr<std::atomic<int32_t>> block_cnt;  // shared with the blocks it made
  std::atomic<uint16_t> block_size;
  std::mutex mu_;
  std::vector<MemBlockPtr> pool;  // free blocks, guarded by mu_
  std::shared_ptr<BlockSlabs> slabs_;  // slots for blocks of block_size; guarded by mu_
};

std::shared_ptr<MemBlockPool> NewMemBlockPool(uint16_t block_size);

}  // namespace utils
