#include "vek-plugs/sp/ntripcaster/out_blocks.h"

#include <algorithm>
#include <mutex>

namespace ntripcaster {
namespace {

constexpr size_t kSmall = 512;
constexpr size_t kMedium = 4096;
constexpr size_t kLarge = 65536;

class BlockPool {
 public:
  BlockPool(size_t size, size_t keep) : size(size), keep(keep) {}

  OutBlock* Get() {
    {
      std::lock_guard lock(mu);
      if (!free.empty()) {
        OutBlock* b = free.back();
        free.pop_back();
        return b;
      }
    }
    return new OutBlock(size);
  }
  void Put(OutBlock* b) {
    b->len = 0;
    {
      std::lock_guard lock(mu);
      if (free.size() < keep) {
        free.push_back(b);
        return;
      }
    }
    delete b;
  }
  size_t Free() {
    std::lock_guard lock(mu);
    return free.size();
  }

  const size_t size;

 private:
  const size_t keep;
  std::mutex mu;
  std::vector<OutBlock*> free;  // guarded by mu
};

// Never destroyed: connections may hand blocks back while the process exits.
// What they keep bounds the memory held idle: 4 MiB of each of the two
// smaller sizes and 8 MiB of the large one.
BlockPool& poolOf(size_t size) {
  static BlockPool& small = *new BlockPool(kSmall, 8192);
  static BlockPool& medium = *new BlockPool(kMedium, 1024);
  static BlockPool& large = *new BlockPool(kLarge, 128);
  if (size <= kSmall) return small;
  return size <= kMedium ? medium : large;
}

}  // namespace

void BlockReturn::operator()(OutBlock* b) const { poolOf(b->cap()).Put(b); }

OutBlockPtr getFromSmartPool(size_t n) {
  size_t size = n <= kSmall ? kSmall : n > kMedium ? kLarge : kMedium;
  return OutBlockPtr(poolOf(size).Get());
}

size_t SmartPoolFree(size_t blockSize) { return poolOf(blockSize).Free(); }

void Write2Buffers(OutPieces& pieces, std::string_view bytes) {
  if (!pieces.empty() && pieces.back().block) {
    OutBlock& last = *pieces.back().block;
    size_t n = std::min(bytes.size(), last.cap() - last.len);
    std::copy_n(bytes.data(), n, last.data() + last.len);
    last.len += n;
    bytes.remove_prefix(n);
  }
  while (!bytes.empty()) {
    OutBlockPtr b = getFromSmartPool(bytes.size());
    size_t n = std::min(bytes.size(), b->cap());
    std::copy_n(bytes.data(), n, b->data());
    b->len = n;
    bytes.remove_prefix(n);
    pieces.push_back(OutPiece{std::move(b), {}, 0});
  }
}

}  // namespace ntripcaster
