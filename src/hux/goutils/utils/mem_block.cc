#include "hux/goutils/utils/mem_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace utils {
namespace {

// Idle blocks beyond these bytes are dropped, like any pool may drop idle
// entries: each one kept pins its slab after a burst.
constexpr size_t kMaxIdleBytes = 16 * 1024;

// A slot holds the block with its shared count first, then its bytes.
constexpr size_t kHeadBytes = 192;
constexpr size_t kSlotAlign = 16;

// Hands the one slot it was made with to allocate_shared; deallocation
// gives the slot back (a copy made from the count's own keeps the slabs
// alive until then).
template <class T>
struct SlotAllocator {
  using value_type = T;

  SlotAllocator(std::shared_ptr<BlockSlabs> s, BlockSlabs::Slot sl) : slabs(std::move(s)), slot(sl) {}
  template <class U>
  SlotAllocator(const SlotAllocator<U>& o) : slabs(o.slabs), slot(o.slot) {}  // NOLINT: rebinding

  T* allocate(size_t n) {
    static_assert(sizeof(T) <= kHeadBytes && alignof(T) <= kSlotAlign, "the block's head outgrew its slot");
    if (n != 1) throw std::bad_alloc();
    return reinterpret_cast<T*>(slot.bytes);
  }
  void deallocate(T*, size_t) { slabs->Give(slot); }
  template <class U>
  bool operator==(const SlotAllocator<U>& o) const {
    return slot.bytes == o.slot.bytes;
  }

  std::shared_ptr<BlockSlabs> slabs;
  BlockSlabs::Slot slot;
};

uint16_t CheckedSize(uint16_t block_size) {
  if (block_size == 0) throw std::invalid_argument("MemBlockPool: block size must be at least 1");
  return block_size;
}

}  // namespace

MemBlock::~MemBlock() {
  if (alive_) alive_->fetch_sub(1);
}

std::pair<int64_t, corekit::Error> MemBlock::Write(std::string_view bytes) {
  const size_t room = data.size() > write_idx ? data.size() - write_idx : 0;  // none once detached
  size_t n = std::min(bytes.size(), room);
  std::memcpy(data.data() + write_idx, bytes.data(), n);
  write_idx = static_cast<uint16_t>(write_idx + n);
  return {static_cast<int64_t>(n), corekit::Error()};
}

void MemBlock::Release2Pool() {
  std::shared_ptr<MemBlockPool> pool = ownerPool.lock();
  if (!pool) return;
  tag.reset();
  pool->PutBack(shared_from_this());
}

void MemBlock::ReleaseAuto() {
  tag.reset();
  if (std::shared_ptr<MemBlockPool> pool = ownerPool.lock()) pool->PutBack(shared_from_this());
}

std::shared_ptr<MemBlockPool> NewMemBlockPool(uint16_t block_size) {
  return std::make_shared<MemBlockPool>(block_size);
}

MemBlockPool::MemBlockPool(uint16_t block_size)
    : block_cnt(std::make_shared<std::atomic<int32_t>>(0)), block_size(CheckedSize(block_size)) {}

MemBlockPtr MemBlockPool::NewFunc() {
  std::shared_ptr<BlockSlabs> slabs;
  uint16_t size;
  {
    std::lock_guard<std::mutex> lk(mu_);
    size = block_size.load();
    // Rounded up, so the head of every slot stays aligned whatever the size.
    const size_t slot = (kHeadBytes + size + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
    if (!slabs_ || slabs_->SlotSize() != slot) slabs_ = std::make_shared<BlockSlabs>(slot);
    slabs = slabs_;
  }
  const BlockSlabs::Slot slot = slabs->Take();
  auto b = std::allocate_shared<MemBlock>(SlotAllocator<MemBlock>(slabs, slot));
  block_cnt->fetch_add(1);
  b->alive_ = block_cnt;
  b->data = std::span<char>(slot.bytes + kHeadBytes, size);
  b->ownerPool = weak_from_this();
  return b;
}

MemBlockPtr MemBlockPool::GetBlock() {
  MemBlockPtr b;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!pool.empty()) {
      b = std::move(pool.back());
      pool.pop_back();
    }
  }
  if (!b) return NewFunc();
  b->idle_.store(false);
  b->tag.reset();
  b->write_idx = 0;
  b->read_idx = 0;
  return b;
}

void MemBlockPool::PutBack(const MemBlockPtr& block) {
  if (block->data.size() != block_size.load()) {
    block->ownerPool.reset();
    block->data = {};  // its slot goes back with the block
    return;
  }
  if (block->idle_.exchange(true)) return;
  std::lock_guard<std::mutex> lk(mu_);
  if (pool.size() < std::max<size_t>(1, kMaxIdleBytes / block->data.size())) pool.push_back(block);
}

void MemBlockPool::ConfigMemBlockSize(uint16_t size) { block_size.store(CheckedSize(size)); }

}  // namespace utils
