// BlockSlabs: the memory of fixed-size byte blocks, carved from slabs
// mapped from the system and kept apart from the heap. A send queue can
// grow to megabytes in 1 KiB blocks and then drain at once; with heap
// blocks the small allocations made meanwhile pin the freed pages. A slab
// goes back to the system as soon as its last slot is given back; a few
// empty ones (16) are kept for the next burst.
//
// Thread-safe. Hold it in a shared_ptr: whoever holds a slot keeps the
// slabs alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace utils {

class BlockSlabs {
 public:
  struct Slab;
  struct Slot {
    char* bytes = nullptr;
    Slab* slab = nullptr;
  };

  // Throws std::invalid_argument for 0.
  explicit BlockSlabs(size_t slot_size);
  ~BlockSlabs();
  BlockSlabs(const BlockSlabs&) = delete;
  BlockSlabs& operator=(const BlockSlabs&) = delete;

  // slot_size zero bytes; throws std::bad_alloc when the system has no
  // memory to map.
  Slot Take();
  // REQUIRES: s came from Take of this object and is given back once.
  void Give(Slot s);

  size_t SlotSize() const { return slotSize_; }
  // Bytes of slabs mapped now, the kept empty one included.
  size_t MappedBytes() const;

 private:
  Slab* newSlab() const;
  void unmap(Slab* s) const;
  void listLocked(Slab* s);
  void unlistLocked(Slab* s);

  const size_t slotSize_;
  const size_t slabBytes_;
  const uint32_t slotsPerSlab_;

  mutable std::mutex mu_;
  std::vector<Slab*> partial_;  // slabs with a free slot and a used one; guarded by mu_
  std::vector<Slab*> spares_;   // empty slabs kept mapped; guarded by mu_
  size_t slabs_ = 0;            // mapped, spare included; guarded by mu_
};

}  // namespace utils
