/*
 * Tests the record pool's bound, reuse order and clearing, and what becomes of cached records when
 * a thread or the pool ends first. Rec counts its live instances, and the fixture wants 0 before
 * and after each test. That works because destroying a pool also releases the calling thread's
 * cache. Promises hold threads at chosen points, so that it is known which caches exist at each
 * check.
 */
#include "hux/goutils/gnss/record_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace gnss {
namespace {

// Counts the records alive, so that a leaked or doubly freed one shows.
struct Rec {
  static inline std::atomic<int> live{0};
  int v = 0;
  Rec() { ++live; }
  ~Rec() { --live; }
};

using Pool = RecordPool<Rec>;

std::unique_ptr<Pool> NewPool(size_t maxIdle, size_t cache) {
  // The lambdas capture nothing, so they convert to the plain function pointers the pool takes.
  // Clearing sets v to 0, so a record that comes back with another value was not cleared.
  return std::make_unique<Pool>(maxIdle, [] { return std::make_unique<Rec>(); }, [](Rec& r) { r.v = 0; }, cache);
}

class RecordPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Rec::live, 0); }
  void TearDown() override { EXPECT_EQ(Rec::live, 0); }
};

TEST_F(RecordPoolTest, KeepsUpToTheBoundAndHandsTheLastPutBackFirst) {
  // The cache gets min(4, 16 / 2) = 4 records, which leaves 12 for the shared list.
  auto pool = NewPool(16, 4);
  std::vector<std::unique_ptr<Rec>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(pool->Get());
    held.back()->v = i + 1;
  }
  Rec* lastKept = held[15].get();
  // From the fifth put on, a full cache moves its two oldest records to the shared list. After 16
  // puts both are full, so the record at index 15 is the last one kept.
  for (auto& r : held) pool->Put(std::move(r));
  EXPECT_EQ(pool->Idle(), 16u);  // the cache's 4 included; the last 4 freed
  EXPECT_EQ(Rec::live, 16);

  std::unique_ptr<Rec> r = pool->Get();
  EXPECT_EQ(r.get(), lastKept);
  std::set<Rec*> seen{r.get()};
  held.clear();
  for (int i = 0; i < 15; ++i) {
    held.push_back(pool->Get());
    EXPECT_EQ(held.back()->v, 0);
    seen.insert(held.back().get());
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(pool->Idle(), 0u);
  EXPECT_EQ(Rec::live, 16);  // all reused, none made
}

TEST_F(RecordPoolTest, AnEndingThreadGivesItsCacheBack) {
  auto pool = NewPool(64, 8);
  std::set<Rec*> put;
  std::thread([&] {
    for (int i = 0; i < 5; ++i) {
      auto r = std::make_unique<Rec>();
      r->v = 7;
      put.insert(r.get());
      pool->Put(std::move(r));
    }
  }).join();
  // The thread's caches are destroyed before join returns, so its five records are already in the
  // shared list.
  EXPECT_EQ(pool->Idle(), 5u);
  for (int i = 0; i < 5; ++i) {
    // r is freed at the end of each pass rather than put back, which brings the live count to 0.
    auto r = pool->Get();
    EXPECT_EQ(put.count(r.get()), 1u);
    EXPECT_EQ(r->v, 0);
  }
  EXPECT_EQ(Rec::live, 0);
}

TEST_F(RecordPoolTest, ThreadsBeyondTheCachesShareUseTheSharedListWithinTheBound) {
  auto pool = NewPool(16, 8);
  auto putNew = [&](int n) {
    for (int i = 0; i < n; ++i) pool->Put(std::make_unique<Rec>());
  };
  std::promise<void> cached, done;
  std::thread a([&] {
    putNew(4);  // this cache takes the caches' whole share
    cached.set_value();
    // Waiting keeps this thread's cache, and the 8 records of room reserved for it, in place while
    // the next thread runs.
    done.get_future().wait();
  });
  cached.get_future().wait();
  std::thread(putNew, 10).join();  // no cache: 8 kept in the shared list, 2 freed
  EXPECT_EQ(pool->Idle(), 12u);
  done.set_value();
  a.join();
  EXPECT_EQ(pool->Idle(), 12u);
  // The cache reserves 8, so the shared list may keep 8 of its 12 and the other 4 move into the
  // cache. Four puts then fill it and the last four are freed.
  putNew(8);  // a new cache here shrinks the shared list's share
  EXPECT_EQ(pool->Idle(), 16u);
  EXPECT_EQ(Rec::live, 16);
}

TEST_F(RecordPoolTest, AThreadOutlivingThePoolFreesItsRecords) {
  auto pool = NewPool(64, 8);
  std::promise<void> filled, gone;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) pool->Put(std::make_unique<Rec>());
    filled.set_value();
    gone.get_future().wait();
    // Giving a cache to another pool drops the dead pool's one.
    auto other = NewPool(64, 8);
    // Get finds no cache for this pool, so it first drops those of closed pools, freeing the three
    // old records. The one left alive is the record made here.
    other->Put(other->Get());
    EXPECT_EQ(Rec::live, 1);
  });
  filled.get_future().wait();
  EXPECT_EQ(Rec::live, 3);
  // Closes the pool but frees nothing of the other thread's: its cache shares ownership of the
  // core and alone touches its records.
  pool.reset();
  EXPECT_EQ(Rec::live, 3);  // still in the other thread's cache
  gone.set_value();
  t.join();
}

// Returns its record during the thread's exit, after the caches are gone.
struct LateHolder {
  Pool* pool = nullptr;
  std::unique_ptr<Rec> rec;
  ~LateHolder() {
    // By now the thread is marked as gone, so Put skips the destroyed cache and uses the shared
    // list. The pool must still be alive, which the join in the test ensures.
    if (pool != nullptr) pool->Put(std::move(rec));
  }
};

TEST_F(RecordPoolTest, RecordsReturnedAtThreadExitGoToTheSharedList) {
  auto pool = NewPool(64, 8);
  std::thread([&] {
    static thread_local LateHolder holder;  // made first, so destroyed last
    holder.pool = pool.get();
    holder.rec = pool->Get();
    // This record goes into the thread's cache and reaches the shared list when the cache is
    // released; the holder's follows, giving two.
    pool->Put(pool->Get());
  }).join();
  EXPECT_EQ(pool->Idle(), 2u);
  EXPECT_EQ(Rec::live, 2);
}

TEST_F(RecordPoolTest, ThreadsSharingRecordsKeepThemClearedCountedAndBounded) {
  constexpr size_t kMaxIdle = 64;
  constexpr int kThreads = 8, kRounds = 3000;
  // The caches may reserve 32 records together, so at most four of 8 exist at once and the eight
  // workers use both cached and shared paths.
  auto pool = NewPool(kMaxIdle, 8);
  std::mutex mu;
  std::vector<std::unique_ptr<Rec>> passed;  // taken on one thread, returned on another
  std::atomic<int> dirty{0}, running{kThreads};
  int over = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<std::unique_ptr<Rec>> held;
      for (int i = 0; i < kRounds; ++i) {
        // Takes 1 to 12 records a round, fewer and more than a cache holds, so that refilling and
        // spilling both happen.
        for (int k = 0; k < 1 + (i + t) % 12; ++k) {
          held.push_back(pool->Get());
          if (held.back()->v != 0) ++dirty;
          // Never 0, so a record handed out uncleared is counted as dirty.
          held.back()->v = t + 1;
        }
        if (i % 5 == 0) {
          std::lock_guard lock(mu);
          passed.push_back(std::move(held.back()));
          held.pop_back();
          // Takes the oldest record back out, often one that another thread put in, and leaves at
          // most four waiting.
          if (passed.size() > 4) {
            held.push_back(std::move(passed.front()));
            passed.erase(passed.begin());
          }
        }
        for (auto& r : held) pool->Put(std::move(r));
        held.clear();
      }
      --running;
    });
  }
  while (running > 0) {
    // The count may be out of date while the workers run, but it must not pass the bound even
    // then.
    if (pool->Idle() > kMaxIdle) ++over;
    std::this_thread::yield();
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(over, 0);
  EXPECT_LE(pool->Idle(), kMaxIdle);
  // The workers hold nothing after the join, so a live record is either idle or in passed; a lost
  // or doubled one would break the sum.
  EXPECT_EQ(static_cast<size_t>(Rec::live), pool->Idle() + passed.size());
  passed.clear();
}

}  // namespace
}  // namespace gnss
