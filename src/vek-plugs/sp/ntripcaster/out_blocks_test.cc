/*
 * Checks how copies are split into blocks, that small writes fill the last block before taking
 * another, and that blocks and their memory go back when released. The slabs are shared by the
 * whole process, so the memory test measures growth from a starting value rather than absolute
 * sizes.
 */
#include "vek-plugs/sp/ntripcaster/out_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ntripcaster {
namespace {

// Works only on lists of pooled blocks; a shared frame has no block to ask.
std::vector<size_t> caps(const OutPieces& p) {
  std::vector<size_t> out;
  for (const OutPiece& x : p) out.push_back(x.block->cap());
  return out;
}

std::string joined(const OutPieces& p) {
  std::string out;
  for (const OutPiece& x : p) out += x.view();
  return out;
}

TEST(OutBlocksTest, BlockSizeFollowsWhatRemains) {
  struct Row {
    size_t n;
    std::vector<size_t> caps;
  };
  // 17 blocks of 4,096 hold 69,632 of the 70,000 bytes, and the remaining 368 fit a 512 block.
  std::vector<size_t> large(17, 4096);
  large.push_back(512);
  // The rows sit on both sides of each limit: 8,704 leaves exactly 512 after two large blocks,
  // while 8,705 leaves 513 and needs a third large one.
  const Row rows[] = {{100, {512}},         {512, {512}},         {513, {4096}},      {600, {4096}},
                      {4096, {4096}},       {4097, {4096, 512}},  {5000, {4096, 4096}}, {8704, {4096, 4096, 512}},
                      {8705, {4096, 4096, 4096}}, {70000, large}, {0, {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    OutPieces p;
    std::string bytes(r.n, 'x');
    // Multiplying by 7 runs through all 256 byte values before repeating, so a copy that is off by
    // one byte shows up.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7);
    Write2Buffers(p, bytes);
    EXPECT_EQ(caps(p), r.caps);
    EXPECT_EQ(joined(p), bytes);
  }
}

TEST(OutBlocksTest, SmallCopiesFillTheLastBlockFirst) {
  OutPieces p;
  Write2Buffers(p, std::string(100, 'a'));
  Write2Buffers(p, std::string(100, 'b'));
  ASSERT_EQ(caps(p), std::vector<size_t>{512});
  Write2Buffers(p, std::string(400, 'c'));
  // 312 bytes fill the first block, the other 88 take a new small one.
  EXPECT_EQ(caps(p), (std::vector<size_t>{512, 512}));
  EXPECT_EQ(joined(p), std::string(100, 'a') + std::string(100, 'b') + std::string(400, 'c'));
  // A shared frame in between is never written into.
  p.push_back(OutPiece{nullptr, corekit::Bytes(std::string("frame")), 0});
  // The second block still has 424 bytes free, but it is no longer last, so "z" takes a fourth
  // piece.
  Write2Buffers(p, "z");
  EXPECT_EQ(p.size(), 4u);
  EXPECT_EQ(p.back().view(), "z");
}

TEST(OutBlocksTest, ABlockGivenBackIsTakenAgainEmpty) {
  OutBlockPtr b = getFromSmartPool(3000);
  OutBlock* const first = b.get();
  b->len = 10;
  b.reset();
  OutBlockPtr again = getFromSmartPool(3000);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->len, 0u);
  EXPECT_EQ(again->cap(), 4096u);
}

// Many queues filled together and drained again: the memory of their
// blocks goes back to the system, not to a pool or the heap.
TEST(OutBlocksTest, DrainedBlocksGiveTheirMemoryBack) {
  for (size_t size : {size_t{512}, size_t{4096}}) {
    SCOPED_TRACE(size);
    const size_t before = SmartPoolMapped(size);
    std::vector<OutPieces> queues(50);
    for (OutPieces& q : queues) {
      // 100 pieces exceed the 64 a list keeps room for, which is why the capacity is expected to
      // be zero after the release.
      for (int i = 0; i < 100; i++) q.push_back(OutPiece{getFromSmartPool(size), {}, 0});
    }
    const size_t peak = SmartPoolMapped(size);
    EXPECT_GE(peak, 50 * 100 * size);
    for (OutPieces& q : queues) ReleasePieces(q);
    // Half of the growth may remain, since a slab stays mapped while one of its blocks is in use.
    EXPECT_LE(SmartPoolMapped(size), before + (peak - before) / 2);
    EXPECT_EQ(queues[0].capacity(), 0u) << "a long list keeps its room";
  }
}

}  // namespace
}  // namespace ntripcaster
