#include "hux/goutils/utils/block_slabs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace utils {
namespace {

// Slots per slab, at least: a slab is one mapping, so a burst of blocks
// makes a mapping per this many. Its pages are populated at once: the
// slots are handed out in order, and one call costs less than a fault
// per page.
constexpr size_t kSlotsPerSlab = 64;
// Empty slabs kept mapped: many queues draining and filling at once would
// otherwise map and unmap a slab per few blocks.
constexpr size_t kSpareSlabs = 16;
constexpr size_t kSlotAlign = 16;

size_t AlignUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

// A slab's own bookkeeping sits at the start of its mapping, the indexes
// of its given-back slots right behind it: a burst takes nothing from the
// heap, whose pages the small allocations made meanwhile would pin.
struct BlockSlabs::Slab {
  char* slots = nullptr;
  uint32_t live = 0;    // slots handed out
  uint32_t fresh = 0;   // slots from here on were never handed out
  uint32_t nfreed = 0;  // entries of freed
  bool zeroed = true;   // slots never handed out hold zeros (a new mapping)
  int64_t pos = -1;     // index in partial_, -1 when not listed
  uint32_t* freed = nullptr;
};

namespace {

size_t HeadBytes(size_t slots) { return AlignUp(sizeof(BlockSlabs::Slab) + slots * sizeof(uint32_t), kSlotAlign); }

size_t SlabBytesFor(size_t slot_size) {
  if (slot_size == 0) throw std::invalid_argument("BlockSlabs: slot size must be at least 1");
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return AlignUp(HeadBytes(kSlotsPerSlab) + slot_size * kSlotsPerSlab, page);
}

// As many slots as fit beside their head.
uint32_t SlotsIn(size_t slab_bytes, size_t slot_size) {
  size_t n = (slab_bytes - HeadBytes(0)) / (slot_size + sizeof(uint32_t));
  while (HeadBytes(n) + n * slot_size > slab_bytes) n--;
  return static_cast<uint32_t>(n);
}

}  // namespace

BlockSlabs::BlockSlabs(size_t slot_size)
    : slotSize_(slot_size), slabBytes_(SlabBytesFor(slot_size)), slotsPerSlab_(SlotsIn(slabBytes_, slot_size)) {}

BlockSlabs::~BlockSlabs() {
  // Every slot is back (each holder keeps this alive): only empty slabs
  // can be left, the spare and none else.
  for (Slab* s : spares_) unmap(s);
  for (Slab* s : partial_) unmap(s);
}

BlockSlabs::Slab* BlockSlabs::newSlab() const {
  void* p = ::mmap(nullptr, slabBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* s = new (p) Slab;
  s->freed = reinterpret_cast<uint32_t*>(static_cast<char*>(p) + sizeof(Slab));
  s->slots = static_cast<char*>(p) + HeadBytes(slotsPerSlab_);
  return s;
}

void BlockSlabs::unmap(Slab* s) const {
  s->~Slab();
  ::munmap(s, slabBytes_);
}
void BlockSlabs::listLocked(Slab* s) {
  s->pos = static_cast<int64_t>(partial_.size());
  partial_.push_back(s);
}

void BlockSlabs::unlistLocked(Slab* s) {
  Slab* last = partial_.back();
  partial_[static_cast<size_t>(s->pos)] = last;
  last->pos = s->pos;
  partial_.pop_back();
  s->pos = -1;
}

BlockSlabs::Slot BlockSlabs::Take() {
  Slab* made = nullptr;
  while (true) {
    {
      std::lock_guard lock(mu_);
      Slab* s = partial_.empty() ? nullptr : partial_.back();
      if (!s && !spares_.empty()) {
        s = spares_.back();
        spares_.pop_back();
      }
      if (!s && made) {
        s = std::exchange(made, nullptr);
        slabs_++;
      }
      if (s) {
        if (s->pos < 0) listLocked(s);
        uint32_t idx;
        bool zero = false;
        if (s->nfreed > 0) {
          idx = s->freed[--s->nfreed];
        } else {
          idx = s->fresh++;
          zero = s->zeroed;
        }
        if (++s->live == slotsPerSlab_) unlistLocked(s);
        // Another thread may have mapped a slab meanwhile.
        if (made) unmap(made);
        Slot slot{s->slots + static_cast<size_t>(idx) * slotSize_, s};
        if (!zero) std::memset(slot.bytes, 0, slotSize_);
        return slot;
      }
    }
    // Mapping is a system call: not under the lock.
    made = newSlab();
  }
}

void BlockSlabs::Give(Slot slot) {
  Slab* s = slot.slab;
  Slab* drop = nullptr;
  {
    std::lock_guard lock(mu_);
    const bool wasFull = s->live == slotsPerSlab_;
    s->live--;
    s->freed[s->nfreed++] = static_cast<uint32_t>((slot.bytes - s->slots) / static_cast<ptrdiff_t>(slotSize_));
    if (s->live > 0) {
      if (wasFull) listLocked(s);
      return;
    }
    if (s->pos >= 0) unlistLocked(s);
    if (spares_.size() >= kSpareSlabs) {
      drop = s;
      slabs_--;
    } else {
      s->fresh = 0;
      s->nfreed = 0;
      s->zeroed = false;
      spares_.push_back(s);
    }
  }
  if (drop) unmap(drop);
}

size_t BlockSlabs::MappedBytes() const {
  std::lock_guard lock(mu_);
  return slabs_ * slabBytes_;
}

}  // namespace utils
