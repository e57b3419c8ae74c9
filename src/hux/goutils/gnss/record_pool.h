// A bounded free list of records, so that steady streams reuse records
// instead of allocating them. Thread-safe. Each thread keeps a small cache
// of its own in front of the shared list and meets the other threads on
// the lock only to move a batch of records, so that decoders on many
// threads taking and returning dozens of records per epoch do not queue up.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

namespace gnss {

template <class T>
class RecordPool {
 public:
  using MakeFunc = std::unique_ptr<T> (*)();
  using ClearFunc = void (*)(T&);

  static constexpr size_t kThreadCache = 64;

  // Keeps at most maxIdle idle records in all, the threads' caches
  // included; the rest are freed when returned. A thread's cache holds up
  // to threadCache records, and the caches together at most half of
  // maxIdle, so that threads beyond them (and small pools) still find a
  // shared list to reuse records from.
  RecordPool(size_t maxIdle, MakeFunc make, ClearFunc clear, size_t threadCache = kThreadCache)
      : core_(std::make_shared<Core>(maxIdle, make, clear, threadCache)) {}

  // Other threads drop their cached records of this pool when they next
  // give a cache to a pool or when they end.
  ~RecordPool() {
    core_->closed = true;
    if (ThreadGone()) return;
    auto& caches = ThreadCaches().list;
    auto mine = std::find_if(caches.begin(), caches.end(), [&](const auto& c) { return c->core == core_; });
    if (mine == caches.end()) return;
    Release(**mine);
    caches.erase(mine);
  }

  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A cleared record, new (from make) when none is idle. The record put
  // last on this thread comes back first.
  std::unique_ptr<T> Get() {
    Cache* c = cache();
    if (c == nullptr) return takeShared();
    if (c->recs.empty()) refill(*c);
    if (c->recs.empty()) return core_->make();
    std::unique_ptr<T> r = std::move(c->recs.back());
    c->recs.pop_back();
    c->n.store(c->recs.size(), std::memory_order_relaxed);
    return r;
  }

  // Clears the record and keeps it for reuse.
  void Put(std::unique_ptr<T> rec) {
    if (!rec) return;
    core_->clear(*rec);
    Cache* c = cache();
    if (c == nullptr) {
      putShared(std::move(rec));
      return;
    }
    if (c->recs.size() == c->cap && !spill(*c)) return;  // all full: rec is freed
    c->recs.push_back(std::move(rec));
    c->n.store(c->recs.size(), std::memory_order_relaxed);
  }

  // Idle records of the shared list and of every thread's cache; exact
  // while no other thread takes or returns records.
  size_t Idle() const {
    std::lock_guard lock(core_->mu);
    size_t n = core_->idle.size();
    for (const Cache* c : core_->caches) n += c->n.load(std::memory_order_relaxed);
    return n;
  }

 private:
  struct Cache;

  // What threads' caches hold on to: it outlives the pool until the last
  // cache lets go.
  struct Core {
    Core(size_t maxIdle, MakeFunc mk, ClearFunc cl, size_t cacheMax)
        : maxIdle(maxIdle), make(mk), clear(cl), cacheMax(cacheMax) {}
    const size_t maxIdle;
    const MakeFunc make;
    const ClearFunc clear;
    const size_t cacheMax;
    std::atomic<bool> closed{false};
    std::mutex mu;
    std::vector<std::unique_ptr<T>> idle;  // guarded by mu
    size_t reserved = 0;                   // sum of the caches' caps; guarded by mu
    std::vector<const Cache*> caches;      // guarded by mu
    size_t room() const { return maxIdle - reserved - std::min(idle.size(), maxIdle - reserved); }  // REQUIRES: mu
  };

  // One thread's records of one pool; only that thread touches recs.
  struct Cache {
    std::shared_ptr<Core> core;
    size_t cap = 0;  // 0: the thread goes straight to the shared list
    std::vector<std::unique_ptr<T>> recs;
    std::atomic<size_t> n{0};  // recs.size(), for Idle on other threads
  };

  struct CacheList {
    std::vector<std::unique_ptr<Cache>> list;
    ~CacheList() {
      // Records freed or returned from here on go to the shared lists.
      ThreadGone() = true;
      for (auto& c : list) Release(*c);
    }
  };

  // Trivially destructible, so still readable after the thread's caches
  // are gone (statics returning records at exit).
  static bool& ThreadGone() {
    static thread_local bool gone = false;
    return gone;
  }

  static CacheList& ThreadCaches() {
    static thread_local CacheList caches;
    return caches;
  }

  // This thread's cache of the pool; nullptr when it has none.
  Cache* cache() {
    if (ThreadGone()) return nullptr;
    auto& caches = ThreadCaches().list;
    for (auto& c : caches) {
      if (c->core == core_) return c->cap != 0 ? c.get() : nullptr;
    }
    // Pools gone since: their records are freed here rather than kept.
    std::erase_if(caches, [](const std::unique_ptr<Cache>& c) {
      if (!c->core->closed) return false;
      Release(*c);
      return true;
    });
    Cache* c = caches.emplace_back(newCache()).get();
    return c->cap != 0 ? c : nullptr;
  }

  std::unique_ptr<Cache> newCache() {
    auto c = std::make_unique<Cache>();
    c->core = core_;
    Core& k = *core_;
    std::lock_guard lock(k.mu);
    c->cap = std::min(k.cacheMax, k.maxIdle / 2 - k.reserved);
    if (c->cap == 0) return c;
    k.reserved += c->cap;
    k.caches.push_back(c.get());
    // The shared list's share shrank: its surplus starts the cache.
    const size_t keep = std::min(k.idle.size(), k.maxIdle - k.reserved);
    moveTail(k.idle, k.idle.size() - keep, c->recs);
    c->n.store(c->recs.size(), std::memory_order_relaxed);
    return c;
  }

  // Gives the cache's records and its share back to the shared list.
  static void Release(Cache& c) {
    if (c.cap == 0) return;
    std::vector<std::unique_ptr<T>> drop;  // freed outside the lock
    Core& k = *c.core;
    std::lock_guard lock(k.mu);
    k.reserved -= c.cap;
    std::erase(k.caches, &c);
    const size_t back = k.closed ? 0 : std::min(k.room(), c.recs.size());
    moveTail(c.recs, back, k.idle);
    drop.swap(c.recs);
    c.n.store(0, std::memory_order_relaxed);
  }

  static void moveTail(std::vector<std::unique_ptr<T>>& from, size_t n, std::vector<std::unique_ptr<T>>& to) {
    const auto first = from.end() - static_cast<std::ptrdiff_t>(n);
    to.insert(to.end(), std::make_move_iterator(first), std::make_move_iterator(from.end()));
    from.erase(first, from.end());
  }

  void refill(Cache& c) {
    std::lock_guard lock(core_->mu);
    moveTail(core_->idle, std::min(core_->idle.size(), batch(c)), c.recs);
    c.n.store(c.recs.size(), std::memory_order_relaxed);
  }

  // Moves the cache's oldest records to the shared list; false when it
  // has no room for any.
  bool spill(Cache& c) {
    std::lock_guard lock(core_->mu);
    const size_t n = std::min(core_->room(), batch(c));
    if (n == 0) return false;
    const auto first = std::make_move_iterator(c.recs.begin());
    core_->idle.insert(core_->idle.end(), first, first + static_cast<std::ptrdiff_t>(n));
    c.recs.erase(c.recs.begin(), c.recs.begin() + static_cast<std::ptrdiff_t>(n));
    c.n.store(c.recs.size(), std::memory_order_relaxed);
    return true;
  }

  static size_t batch(const Cache& c) { return std::max<size_t>(1, c.cap / 2); }

  std::unique_ptr<T> takeShared() {
    {
      std::lock_guard lock(core_->mu);
      if (!core_->idle.empty()) {
        std::unique_ptr<T> r = std::move(core_->idle.back());
        core_->idle.pop_back();
        return r;
      }
    }
    return core_->make();
  }

  void putShared(std::unique_ptr<T> rec) {
    std::lock_guard lock(core_->mu);
    if (core_->room() > 0) core_->idle.push_back(std::move(rec));
  }

  const std::shared_ptr<Core> core_;
};

}  // namespace gnss
