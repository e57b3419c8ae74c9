/*
 * Checks the queue's order, its bounded hand-over, its emptying, and walks during which the queue
 * changes. The single-threaded tests fill the queue, act on it and compare exact sequences; those
 * with numbers fill it through PushRange and read the rest with Drain. The last test runs
 * producers, a consumer and a walker at once, and checks by count and sum that nothing was lost or
 * handed over twice.
 */
#include "corekit/sync_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace corekit {
namespace {

// Pops until the queue reports empty, so the queue loses what is returned. Values must be int64_t,
// or any_cast throws.
std::vector<int64_t> Drain(SyncQueue& q) {
  std::vector<int64_t> out;
  for (auto [ok, v] = q.Pop(); ok; std::tie(ok, v) = q.Pop()) out.push_back(std::any_cast<int64_t>(v));
  return out;
}

// Both ends are included. i is an int64_t, so each any holds the exact type that Drain casts to.
void PushRange(SyncQueue& q, int64_t from, int64_t to) {
  for (int64_t i = from; i <= to; ++i) q.Push(i);
}

TEST(SyncQueue, FirstInFirstOut) {
  SyncQueue q;
  q.Push(std::string("a"));
  q.Push(std::string("b"));
  q.Push(std::string("c"));
  EXPECT_EQ(q.Count(), 3);
  auto [found, v] = q.Peek();
  EXPECT_TRUE(found);
  EXPECT_EQ(std::any_cast<std::string>(v), "a");
  for (const char* want : {"a", "b", "c"}) {
    auto [ok, got] = q.Pop();
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::any_cast<std::string>(got), want);
  }
  auto [ok, none] = q.Pop();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(q.Peek().first);
}

TEST(SyncQueue, PopTaskArgMaxFuncStopsAtMaxEmptyOrFalse) {
  SyncQueue q;
  PushRange(q, 1, 5);
  std::vector<int64_t> got;
  auto take = [&](std::any v) {
    got.push_back(std::any_cast<int64_t>(v));
    return true;
  };
  EXPECT_EQ(q.PopTaskArgMaxFunc(2, take), 2);
  EXPECT_EQ(q.Count(), 3);
  // Three are left of five, so asking for ten stops at the empty queue and returns 3.
  EXPECT_EQ(q.PopTaskArgMaxFunc(10, take), 3);
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3, 4, 5}));

  PushRange(q, 1, 3);
  // The refused value 1 has already been popped: it counts as handed over, and only 2 and 3
  // remain.
  EXPECT_EQ(q.PopTaskArgMaxFunc(10, [](std::any) { return false; }), 1);
  EXPECT_EQ(Drain(q), (std::vector<int64_t>{2, 3}));
}

TEST(SyncQueue, ResetEmptiesTheQueue) {
  SyncQueue q;
  PushRange(q, 1, 4);
  q.Reset();
  EXPECT_EQ(q.Count(), 0);
  q.Push(int64_t{9});
  EXPECT_EQ(Drain(q), std::vector<int64_t>{9});
}

TEST(SyncQueue, RangeRemovesFlaggedEntriesAndMayChangeTheQueue) {
  SyncQueue q;
  PushRange(q, 1, 5);
  std::vector<int64_t> seen;
  q.Range([&](int64_t i, const std::any& v, bool& remove) {
    seen.push_back(std::any_cast<int64_t>(v));
    remove = std::any_cast<int64_t>(v) % 2 == 0;
    if (i == 0) q.Push(int64_t{6});  // not in the snapshot
    // Index 3 flags 4 and ends the walk; the flag is still honoured, so 2 and 4 go, while 5 is
    // never visited and stays ahead of 6.
    return i < 3;
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(Drain(q), (std::vector<int64_t>{1, 3, 5, 6}));
}

// An entry popped (and its node recycled into the same queue) while Range
// visits its snapshot must neither be seen with a later value nor cause the
// removal of the entry that now lives in the recycled node.
TEST(SyncQueue, RangeDoesNotTouchEntriesPoppedDuringTheWalk) {
  SyncQueue q;
  PushRange(q, 1, 3);
  std::vector<int64_t> seen;
  q.Range([&](int64_t i, const std::any& v, bool& remove) {
    seen.push_back(std::any_cast<int64_t>(v));
    if (i == 0) {
      // The snapshot still refers to the popped nodes here, which keeps them out of the pool while
      // 10 to 12 are pushed.
      Drain(q);
      PushRange(q, 10, 12);
    }
    // Flags 2 and 3, which have already left the queue, so nothing may be removed.
    remove = i >= 1;
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(Drain(q), (std::vector<int64_t>{10, 11, 12}));
}

TEST(SyncQueue, ConcurrentPushPopRangeLosesNothing) {
  SyncQueue q;
  constexpr int kProducers = 4, kPerProducer = 5000;
  std::atomic<int64_t> popped{0}, sum{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    // Producer p starts at p * 5000 + 1, so the four ranges cover 1 to 20000 without overlap.
    threads.emplace_back([&, p] { PushRange(q, p * kPerProducer + 1, (p + 1) * kPerProducer); });
  }
  std::thread consumer([&] {
    // An empty queue only makes the call below return 0; the loop tries again until all 20000 are
    // counted.
    while (popped.load() < kProducers * kPerProducer) {
      q.PopTaskArgMaxFunc(64, [&](std::any v) {
        sum += std::any_cast<int64_t>(v);
        ++popped;
        return true;
      });
    }
  });
  std::thread walker([&] {
    while (!done.load()) {
      q.Range([](int64_t, const std::any& v, bool&) { return v.has_value(); });
    }
  });
  for (auto& t : threads) t.join();
  consumer.join();
  // Must come before the join, as the walker's loop has no other end.
  done = true;
  walker.join();
  const int64_t n = kProducers * kPerProducer;
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
}  // namespace corekit
