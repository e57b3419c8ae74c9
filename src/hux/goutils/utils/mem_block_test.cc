/*
 * Checks the block pool and the byte queue built on it, mostly through two figures: the pool's
 * count of living blocks, and the queue's size and block count. A block lying idle in the pool
 * still counts as alive, so that number shows whether blocks were kept or destroyed. The queue
 * tests share a fixture with 1024-byte blocks and the default limit of 10240 bytes. Two tests go
 * further, one measuring the heap during a burst and one running several writers against a popper.
 */
#include "hux/goutils/utils/mem_block.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hux/goutils/utils/mem_block_list.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of what is allocated (its header is not
// installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace utils {
namespace {

// The sanitizer replaces malloc, so under it glibc's own statistics would not show the test's
// allocations.
int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

TEST(MemBlockPool, ZeroBlockSizeIsRefused) {
  EXPECT_THROW(NewMemBlockPool(0), std::invalid_argument);
  auto pool = NewMemBlockPool(8);
  EXPECT_THROW(pool->ConfigMemBlockSize(0), std::invalid_argument);
  EXPECT_EQ(pool->GetBlock()->data.size(), 8u);  // size unchanged
}

TEST(MemBlockPool, AliveCountFallsOnlyWhenBlocksAreDestroyed) {
  auto pool = NewMemBlockPool(16);
  MemBlockPtr a = pool->GetBlock();
  MemBlockPtr b = pool->GetBlock();
  EXPECT_EQ(pool->GetBlockAliveNum(), 2);
  a->tag = std::string("t");
  a->Write("hello");
  a->Release2Pool();
  EXPECT_FALSE(a->tag.has_value());
  EXPECT_EQ(pool->GetBlockAliveNum(), 2);  // pooled, still alive
  MemBlockPtr again = pool->GetBlock();
  // The test kept its reference while the block lay in the pool, so it can tell that the same
  // block comes back.
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->write_idx, 0);
  EXPECT_EQ(std::string_view(again->data.data(), 5), "hello");  // bytes keep old contents
  // Dropped without a release, the block loses its last reference and is destroyed.
  b.reset();
  EXPECT_EQ(pool->GetBlockAliveNum(), 1);
}

TEST(MemBlockPool, DoubleReleaseDoesNotHandOutOneBlockTwice) {
  auto pool = NewMemBlockPool(16);
  MemBlockPtr a = pool->GetBlock();
  a->Release2Pool();
  a->ReleaseAuto();
  // Both blocks live until the end of the statement, so the second call cannot simply get the
  // first one's block back. Had the two releases pooled the block twice, both calls would return
  // it.
  EXPECT_NE(pool->GetBlock(), pool->GetBlock());
}

TEST(MemBlockPool, BlocksOfAnOldSizeAreDetachedOnReturn) {
  auto pool = NewMemBlockPool(16);
  MemBlockPtr old = pool->GetBlock();
  old->Write("abc");
  // From here a 16-byte block no longer matches the pool, which detaches it on return instead of
  // keeping it.
  pool->ConfigMemBlockSize(32);
  pool->PutBack(old);
  EXPECT_TRUE(old->ownerPool.expired());
  EXPECT_TRUE(old->data.empty());
  EXPECT_EQ(old->GetBytes(), "");
  EXPECT_EQ(old->Write("x").first, 0);  // no room left to write into
  EXPECT_NE(pool->GetBlock(), old);
  old->Release2Pool();  // detached: nothing happens
  old->ReleaseAuto();
  EXPECT_EQ(pool->GetBlock()->data.size(), 32u);
}

// A drained burst leaves 16 KiB of idle blocks, not the burst: each idle
// block pins the memory around it.
TEST(MemBlockPool, KeepsAFewIdleBlocksAfterABurst) {
  auto pool = NewMemBlockPool(1024);
  {
    auto q = NewMemBlockSyncListEx(pool, 10485760);
    q->Write(std::string(4 << 20, 'b'));
    // 4 MiB in blocks of 1 KiB.
    EXPECT_EQ(pool->GetBlockAliveNum(), 4096);
    while (MemBlockPtr b = q->PopMemBlock()) b->Release2Pool();
    // Takes 1024 blocks, among them the 16 kept ones, which still carry old 'b' bytes; the
    // comparison below shows that none of these leak into the queue.
    q->Write(std::string(1 << 20, 'c'));
    EXPECT_EQ(q->GetBytes(), std::string(1 << 20, 'c'));
  }
  // The queue's destructor has returned its 1024 blocks; the pool keeps 16384 / 1024 = 16 and the
  // rest are destroyed.
  EXPECT_EQ(pool->GetBlockAliveNum(), 16);
}

TEST(MemBlock, WriteCopiesWhatFits) {
  auto pool = NewMemBlockPool(4);
  MemBlockPtr b = pool->GetBlock();
  EXPECT_EQ(b->Write("abc").first, 3);
  auto [n, err] = b->Write("defg");
  // One byte of room was left, and a short write is no error.
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(err);
  EXPECT_EQ(b->GetBytes(), "abcd");
  EXPECT_EQ(b->Write("x").first, 0);
}

// A block lives at the head of its slot: slots of any block size keep it
// aligned.
TEST(MemBlockPool, BlocksOfAnOddSizeAreAligned) {
  auto pool = NewMemBlockPool(5);
  // Keeps the blocks alive so that each needs a slot of its own. A head of 192 bytes plus 5 makes
  // 197, rounded up to 208, a multiple of 16.
  std::vector<MemBlockPtr> blocks;
  for (int i = 0; i < 4; ++i) {
    blocks.push_back(pool->GetBlock());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back().get()) % alignof(std::max_align_t), 0u) << "block " << i;
    EXPECT_EQ(blocks.back()->data.size(), 5u);
    EXPECT_EQ(blocks.back()->Write("abcdefg").first, 5);
  }
}

class MemBlockSyncListTest : public ::testing::Test {
 protected:
  // Must stay ahead of q, whose initializer uses it.
  std::shared_ptr<MemBlockPool> pool = NewMemBlockPool(1024);
  std::shared_ptr<MemBlockSyncList> q = NewMemBlockSyncListEx(pool, 0);
};

TEST_F(MemBlockSyncListTest, WritesFillTheLastBlockFirst) {
  // 2500 bytes fill two blocks and put 452 in a third. Of the next 600, 572 complete the third
  // block and 28 open a fourth.
  std::string first(2500, 'a'), second(600, 'b');
  auto [n, err] = q->Write(first);
  EXPECT_EQ(n, 2500);
  EXPECT_FALSE(err);
  EXPECT_EQ(q->Size(), 2500);
  EXPECT_EQ(q->Count(), 3);
  EXPECT_EQ(q->CacheInfo(), "3, 2500(B)");
  q->Write(second);
  EXPECT_EQ(q->Count(), 4);
  EXPECT_EQ(q->Size(), 3100);
  EXPECT_EQ(q->GetBytes(), first + second);

  std::vector<size_t> sizes;
  while (MemBlockPtr b = q->PopMemBlock()) sizes.push_back(b->GetBytes().size());
  EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 1024, 28}));
  EXPECT_EQ(q->Size(), 0);
}

TEST_F(MemBlockSyncListTest, LimitIsAllOrNothing) {
  EXPECT_EQ(q->Write(std::string(10000, 'x')).first, 10000);
  // 10000 + 241 is one byte over the limit, and nothing is queued although 240 would fit; the
  // write of 240 below lands exactly on it.
  auto [n, err] = q->Write(std::string(241, 'y'));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(err.Error(), "超过最大允许写入大小[10240], 写入失败!");
  EXPECT_EQ(q->Size(), 10000);
  EXPECT_FALSE(q->Write(std::string(240, 'y')).second);
  EXPECT_EQ(q->Size(), 10240);
}

TEST_F(MemBlockSyncListTest, ConfigMaxSizeRange) {
  struct Case {
    int64_t limit, want_ok_at;
  } cases[] = {{1024, 10240}, {1025, 1025}, {10485760, 10485760}, {10485761, 10240}, {0, 10240}, {-5, 10240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Bytes left from the case before would count against the new limit.
    q->Reset();
    q->ConfigMaxSize(c.limit);
    EXPECT_EQ(q->Write(std::string(c.want_ok_at, 'x')).first, c.want_ok_at);
    // One byte more is refused, so the limit is exactly want_ok_at and not merely at least that.
    EXPECT_TRUE(q->Write("x").second);
  }
}

TEST_F(MemBlockSyncListTest, PopCopyBufReturnsBlockBytesAndPoolsTheBlock) {
  EXPECT_FALSE(q->PopCopyBuf().has_value());
  EXPECT_EQ(q->PopMemBlock(), nullptr);
  EXPECT_EQ(q->Size(), 0);
  q->Write(std::string(1030, 'z'));
  EXPECT_EQ(q->PopCopyBuf(), std::string(1024, 'z'));
  EXPECT_EQ(q->Size(), 6);
  EXPECT_EQ(q->PopCopyBuf(), std::string(6, 'z'));
  // No reference is left in the test, so only the pool can be keeping them alive.
  EXPECT_EQ(pool->GetBlockAliveNum(), 2);  // both back in the pool
}

TEST_F(MemBlockSyncListTest, ResetReturnsBlocksAndCloseStopsNewBlocks) {
  q->Write(std::string(2000, 'r'));
  q->Reset();
  EXPECT_EQ(q->Size(), 0);
  EXPECT_EQ(q->Count(), 0);
  EXPECT_EQ(pool->GetBlockAliveNum(), 2);
  // Takes one block and leaves 1021 bytes free in it, which is what the write after Close uses.
  q->Write("abc");
  q->Close();
  EXPECT_EQ(q->Write("def").first, 3);  // fits the last block
  // Needs more than the 1018 bytes left, so it is refused whole and the last block is not topped
  // up.
  auto [n, err] = q->Write(std::string(2000, 'x'));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(err);
  EXPECT_EQ(q->GetBytes(), "abcdef");
}

// A slow peer's queue of megabytes takes nothing from the heap: the small
// pieces of a burst, freed last, would hold the writing thread's heap at
// its peak long after the queue is gone.
TEST_F(MemBlockSyncListTest, ABurstTakesNothingFromTheHeap) {
  q->ConfigMaxSize(10485760);
  const std::string chunk(1000, 'h');
  // Written before the first measurement, so what the first block sets up is not counted.
  q->Write(chunk);
  const int64_t before = heapInUse();
  for (int i = 0; i < 8000; ++i) ASSERT_FALSE(q->Write(chunk).second);
  // Read while everything is still queued; after Reset the figure would no longer show what the
  // burst took.
  const int64_t during = heapInUse();
  EXPECT_EQ(q->Size(), 8001 * 1000);
  q->Reset();
  // The burst adds about 7813 blocks, so even 9 heap bytes for each would pass this bound.
  EXPECT_LT(during - before, 64 * 1024) << "8000 KB queued took " << during - before << " bytes of heap";
}

TEST_F(MemBlockSyncListTest, ConcurrentWritersAndPopperKeepEveryByte) {
  // Above the 4 * 2000 * 100 = 800000 bytes written in total, so no write is refused even if the
  // popper gets no turn.
  q->ConfigMaxSize(10485760);
  constexpr int kWriters = 4, kWrites = 2000;
  std::atomic<int64_t> popped{0};
  std::atomic<bool> done{false};
  std::thread popper([&] {
    // done is set only after the writers are joined, so a queue found empty after that stays empty
    // and no byte is left behind.
    while (!done.load() || q->Count() > 0) {
      // Uses both ways of popping in turn: this block is destroyed when dropped, while PopCopyBuf
      // returns its block to the pool for the writers to reuse.
      if (MemBlockPtr b = q->PopMemBlock()) popped += static_cast<int64_t>(b->GetBytes().size());
      if (auto copy = q->PopCopyBuf()) popped += static_cast<int64_t>(copy->size());
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kWrites; ++i) {
        while (q->Write(std::string(100, 'w')).second) std::this_thread::yield();
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  popper.join();
  EXPECT_EQ(popped.load(), int64_t{kWriters} * kWrites * 100);
  EXPECT_EQ(q->Size(), 0);
}

}  // namespace
}  // namespace utils
