#include "hux/goutils/utils/block_slabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace utils {
namespace {

bool AllZero(const BlockSlabs::Slot& s, size_t n) {
  return std::all_of(s.bytes, s.bytes + n, [](char c) { return c == 0; });
}

TEST(BlockSlabs, ZeroSlotSizeIsRefused) { EXPECT_THROW(BlockSlabs(0), std::invalid_argument); }

// A drained burst leaves a few empty slabs mapped, whatever order the
// slots come back in; slots handed out again hold zeros.
TEST(BlockSlabs, DrainedSlabsGoBackToTheSystemButAFew) {
  BlockSlabs slabs(1000);
  EXPECT_EQ(slabs.MappedBytes(), 0u);
  std::vector<BlockSlabs::Slot> held;
  std::set<char*> distinct;
  for (int i = 0; i < 10000; i++) {
    held.push_back(slabs.Take());
    ASSERT_TRUE(AllZero(held.back(), 1000)) << i;
    std::memset(held.back().bytes, 'x', 1000);
    distinct.insert(held.back().bytes);
  }
  EXPECT_EQ(distinct.size(), 10000u);
  const size_t peak = slabs.MappedBytes();
  EXPECT_GE(peak, 10000u * 1000);
  // Every other slot first: no slab empties, none is unmapped.
  for (size_t i = 0; i < held.size(); i += 2) slabs.Give(held[i]);
  EXPECT_EQ(slabs.MappedBytes(), peak);
  for (size_t i = 0; i < 5000; i += 2) EXPECT_TRUE(AllZero(held[i] = slabs.Take(), 1000));
  EXPECT_EQ(slabs.MappedBytes(), peak);
  for (size_t i = 1; i < held.size(); i += 2) slabs.Give(held[i]);
  for (size_t i = 0; i < 5000; i += 2) slabs.Give(held[i]);
  const size_t kept = slabs.MappedBytes();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept * 8, peak);
  const BlockSlabs::Slot again = slabs.Take();  // from a kept slab
  EXPECT_TRUE(AllZero(again, 1000));
  slabs.Give(again);
}

TEST(BlockSlabs, ConcurrentTakersKeepTheirSlotsApart) {
  auto slabs = std::make_shared<BlockSlabs>(64);
  std::vector<std::thread> threads;
  std::vector<int> bad(6, 0);
  for (int t = 0; t < 6; t++) {
    threads.emplace_back([&, t] {
      std::vector<BlockSlabs::Slot> mine;
      for (int round = 0; round < 50; round++) {
        for (int i = 0; i < 200; i++) {
          mine.push_back(slabs->Take());
          std::memset(mine.back().bytes, 'a' + t, 64);
        }
        for (const auto& s : mine) {
          bad[t] += std::count(s.bytes, s.bytes + 64, static_cast<char>('a' + t)) != 64;
          slabs->Give(s);
        }
        mine.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, std::vector<int>(6, 0));
  EXPECT_LE(slabs->MappedBytes(), 16u * 2 * 4096);  // the few empty slabs kept, two pages each
}

}  // namespace
}  // namespace utils
