// The output queue's storage: copies go into reusable blocks of 512, 4,096
// and 65,536 bytes from three process-wide pools; frames shared by many
// connections are queued as they are (one reference-counted buffer, never
// a copy per connection). A block goes back to its pool when its piece is
// dropped, written or not.
//
// Pools are thread-safe; a piece and a queue belong to one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "corekit/bytes.h"

namespace ntripcaster {

class OutBlock {
 public:
  explicit OutBlock(size_t cap) : data_(new char[cap]), cap_(cap) {}

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t cap() const { return cap_; }
  size_t len = 0;  // bytes filled

 private:
  std::unique_ptr<char[]> data_;
  size_t cap_;
};

struct BlockReturn {
  void operator()(OutBlock* b) const;
};
using OutBlockPtr = std::unique_ptr<OutBlock, BlockReturn>;

// A block for n more bytes: 512 up to 512, 65,536 above 4,096, else 4,096.
OutBlockPtr getFromSmartPool(size_t n);
// Free blocks the pools keep per size (for status and tests).
size_t SmartPoolFree(size_t blockSize);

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

}  // namespace ntripcaster
