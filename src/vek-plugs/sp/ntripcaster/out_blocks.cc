/*
 * Copies outgoing bytes into pooled blocks and returns those blocks to their slabs. Each block is
 * built inside its own slot and remembers that slot and its capacity, so the deleter needs nothing
 * else to give it back. Two process-wide slab sets, one per block size, serve all queues.
 */
#include "vek-plugs/sp/ntripcaster/out_blocks.h"

#include <algorithm>
#include <new>

namespace ntripcaster {
namespace {

constexpr size_t kSmall = 512;
constexpr size_t kMedium = 4096;
// Pieces a list keeps room for once emptied: a rover's usual flush.
constexpr size_t kKeptPieces = 64;

// Never destroyed: connections may hand blocks back while the process exits.
utils::BlockSlabs& slabsOf(size_t size) {
  static utils::BlockSlabs& small = *new utils::BlockSlabs(sizeof(OutBlock) + kSmall);
  static utils::BlockSlabs& medium = *new utils::BlockSlabs(sizeof(OutBlock) + kMedium);
  return size <= kSmall ? small : medium;
}

}  // namespace

void BlockReturn::operator()(OutBlock* b) const {
  const utils::BlockSlabs::Slot slot = b->slot_;
  const size_t cap = b->cap_;
  // The slot and capacity were copied out first, because this ends the life of the object holding
  // them.
  b->~OutBlock();
  slabsOf(cap).Give(slot);
}

OutBlockPtr getFromSmartPool(size_t n) {
  const size_t cap = n <= kSmall ? kSmall : kMedium;
  const utils::BlockSlabs::Slot slot = slabsOf(cap).Take();
  return OutBlockPtr(new (slot.bytes) OutBlock(slot, cap));
}

size_t SmartPoolMapped(size_t blockSize) { return slabsOf(blockSize).MappedBytes(); }

void Write2Buffers(OutPieces& pieces, std::string_view bytes) {
  // A shared frame at the back has no block, so nothing is written into it and a new block
  // follows.
  if (!pieces.empty() && pieces.back().block) {
    OutBlock& last = *pieces.back().block;
    size_t n = std::min(bytes.size(), last.cap() - last.len);
    std::copy_n(bytes.data(), n, last.data() + last.len);
    last.len += n;
    bytes.remove_prefix(n);
  }
  while (!bytes.empty()) {
    // Sized by what is left: 4,097 bytes take a 4,096 block, then a 512 one for the last byte.
    OutBlockPtr b = getFromSmartPool(bytes.size());
    size_t n = std::min(bytes.size(), b->cap());
    std::copy_n(bytes.data(), n, b->data());
    b->len = n;
    bytes.remove_prefix(n);
    pieces.push_back(OutPiece{std::move(b), {}, 0});
  }
}

void ReleasePieces(OutPieces& pieces) {
  if (pieces.capacity() > kKeptPieces) {
    // clear() would keep the array; swapping with a temporary frees it along with the pieces.
    OutPieces().swap(pieces);
    return;
  }
  pieces.clear();
}

}  // namespace ntripcaster
