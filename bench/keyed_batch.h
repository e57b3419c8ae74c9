// Shared loop of the keyed executor benchmarks: each iteration posts a
// batch of tasks round-robin over `keys` keys from one thread and waits
// until all of it has run. post(key, fn) returns an error, empty on success.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

template <class Post>
void RunKeyedBatches(benchmark::State& state, int64_t keys, Post post) {
  constexpr int64_t kBatch = 10000;
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<int64_t> done{0};
  int64_t target = 0;
  std::function<void()> fn = [&] {
    if (done.fetch_add(1) + 1 == target) {
      std::lock_guard lk(mu);
      cv.notify_one();
    }
  };
  for (auto _ : state) {
    target += kBatch;
    for (int64_t i = 0; i < kBatch; ++i) {
      if (post(i % keys, fn)) state.SkipWithError("post failed");
    }
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return done.load() >= target; });
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
