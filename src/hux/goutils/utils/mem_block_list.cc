/*
 * Queues bytes in a chain of pooled blocks. Write fills the last block and links new ones from the
 * pool behind it; TakeFirst unlinks from the front for both pop methods. first_ owns the chain
 * through each block's next_, while last_ only points into it, so the two must change together
 * under the lock, along with count_ and size.
 */
#include "hux/goutils/utils/mem_block_list.h"

#include <mutex>

#include "corekit/format.h"

namespace utils {
namespace {

constexpr int64_t kDefaultMaxSize = 10240;
constexpr int64_t kMaxSizeFloor = 1024;          // exclusive
constexpr int64_t kMaxSizeCeiling = 10485760;    // 10 MiB

corekit::Error ClosedError() { return corekit::NewError("mem block list closed: write failed"); }

}  // namespace

std::shared_ptr<MemBlockSyncList> NewMemBlockSyncListEx(std::shared_ptr<MemBlockPool> pool,
                                                        int64_t limit) {
  return std::make_shared<MemBlockSyncList>(std::move(pool), limit);
}

MemBlockSyncList::MemBlockSyncList(std::shared_ptr<MemBlockPool> pool, int64_t limit)
    : memlst(std::move(pool)) {
  ConfigMaxSize(limit);
}

MemBlockSyncList::~MemBlockSyncList() { Reset(); }

void MemBlockSyncList::ConfigMaxSize(int64_t limit) {
  // 1024 gives 10240, while 1025 is taken as it is. Bytes already queued stay even if they exceed
  // a new limit; writes then fail until enough is popped.
  max_size = limit > kMaxSizeFloor && limit <= kMaxSizeCeiling ? limit : kDefaultMaxSize;
}

int64_t MemBlockSyncList::Size() const {
  std::shared_lock lk(lock);
  return size;
}

int64_t MemBlockSyncList::Count() const {
  std::shared_lock lk(lock);
  return count_;
}

std::string MemBlockSyncList::CacheInfo() const {
  std::shared_lock lk(lock);
  return corekit::Sprintf("%d, %d(B)", count_, size);
}

std::pair<int64_t, corekit::Error> MemBlockSyncList::Write(std::string_view bytes) {
  const auto n = static_cast<int64_t>(bytes.size());
  std::unique_lock lk(lock);
  const int64_t max = max_size.load();
  if (max > 0 && size + n > max) {
    return {0, corekit::Errorf("超过最大允许写入大小[%d], 写入失败!", max)};
  }
  const size_t room = last_ ? last_->data.size() - last_->write_idx : 0;
  // Decided before a byte is copied, so a refused write leaves the queue unchanged. After Close,
  // input that fits the last block still goes in.
  if (bytes.size() > room && !memlst) return {0, ClosedError()};

  if (last_) bytes.remove_prefix(last_->Write(bytes).first);
  while (!bytes.empty()) {
    MemBlockPtr block = memlst->GetBlock();
    bytes.remove_prefix(block->Write(bytes).first);
    // Read before the move below empties block.
    MemBlock* added = block.get();
    (last_ ? last_->next_ : first_) = std::move(block);
    last_ = added;
    count_++;
  }
  size += n;
  return {n, corekit::Error()};
}

MemBlockPtr MemBlockSyncList::TakeFirst() {
  MemBlockPtr block = std::move(first_);
  if (!block) return nullptr;
  // Moving next_ out also unlinks the block, so the caller does not hold the rest of the chain.
  first_ = std::move(block->next_);
  if (!first_) last_ = nullptr;
  count_--;
  size -= block->write_idx;
  return block;
}

MemBlockPtr MemBlockSyncList::PopMemBlock() {
  std::unique_lock lk(lock);
  return TakeFirst();
}

std::optional<std::string> MemBlockSyncList::PopCopyBuf() {
  MemBlockPtr block;
  {
    std::unique_lock lk(lock);
    block = TakeFirst();
  }
  if (!block) return std::nullopt;
  // Copied before the release: once pooled, the block may be handed to another thread and
  // overwritten.
  std::string copy(block->GetBytes());
  block->Release2Pool();
  return copy;
}

std::string MemBlockSyncList::GetBytes() const {
  std::string out;
  std::shared_lock lk(lock);
  out.reserve(size);
  for (const MemBlock* b = first_.get(); b; b = b->next_.get()) out.append(b->GetBytes());
  return out;
}

// The chain is cut off under the lock and handed back outside it, one
// block at a time (never by a destructor that would recurse along it).
void MemBlockSyncList::Reset() {
  MemBlockPtr chain;
  {
    std::unique_lock lk(lock);
    chain = std::move(first_);
    last_ = nullptr;
    count_ = 0;
    size = 0;
  }
  while (chain) {
    // Unlinked first, so that no block enters the pool still holding the rest of the chain.
    MemBlockPtr next = std::move(chain->next_);
    chain->Release2Pool();
    chain = std::move(next);
  }
}

void MemBlockSyncList::Close() {
  // Only the pool reference goes; queued blocks can still be read and popped.
  std::unique_lock lk(lock);
  memlst.reset();
}

}  // namespace utils
