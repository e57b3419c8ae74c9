// The output queue's storage: copies go into blocks of 512 and 4,096
// bytes carved from slabs mapped from the system (utils::BlockSlabs),
// apart from the heap; frames shared by many connections are queued as
// they are (one reference-counted buffer, never a copy per connection).
// A block goes back to its slab when its piece is dropped, written or not,
// and a slab whose blocks are all back is unmapped: the queues of many
// rovers that stalled together and drained again leave no heap behind,
// where heap blocks, freed among the small allocations made meanwhile,
// kept the process at its peak.
//
// Blocks are thread-safe to take and give back; a piece and a queue belong
// to one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corekit/bytes.h"
#include "hux/goutils/utils/block_slabs.h"

namespace ntripcaster {

// Lives at the start of its own slot, its bytes right behind it.
class OutBlock {
 public:
  OutBlock(utils::BlockSlabs::Slot slot, size_t cap) : slot_(slot), cap_(cap) {}

  char* data() { return reinterpret_cast<char*>(this + 1); }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  size_t cap() const { return cap_; }
  size_t len = 0;  // bytes filled

 private:
  friend struct BlockReturn;
  utils::BlockSlabs::Slot slot_;
  size_t cap_;
};

struct BlockReturn {
  void operator()(OutBlock* b) const;
};
using OutBlockPtr = std::unique_ptr<OutBlock, BlockReturn>;

// A block for n more bytes: 512 up to 512, else 4,096 (more goes into
// further blocks).
OutBlockPtr getFromSmartPool(size_t n);
// Bytes of slabs mapped now for blocks of that size (for status and tests).
size_t SmartPoolMapped(size_t blockSize);

// One piece of a connection's queue: a pooled block of copies or a shared
// frame, less the bytes already written.
struct OutPiece {
  OutBlockPtr block;
  corekit::Bytes shared;
  size_t off = 0;

  std::string_view view() const {
    if (block) return std::string_view(block->data() + off, block->len - off);
    return shared.view().substr(off);
  }
};

using OutPieces = std::vector<OutPiece>;

// Copies bytes behind the pieces: into the room left in the last pooled
// block, then into new blocks sized by what remains.
void Write2Buffers(OutPieces& pieces, std::string_view bytes);

// Empties the pieces; a list grown long by a stall also gives back its
// own memory, so that an idle queue holds nothing.
void ReleasePieces(OutPieces& pieces);

}  // namespace ntripcaster
