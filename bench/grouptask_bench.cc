#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "corekit/grouptask/group_task.h"

namespace {

// Tasks posted round-robin over range(0) keys from one thread, on a group
// task sized like the process-wide one; each iteration posts a batch and
// waits until all of it has run.
void BM_GroupTaskThroughput(benchmark::State& state) {
  const int64_t keys = state.range(0);
  constexpr int64_t kBatch = 10000;
  auto gt = grouptask::NewGroupTask();
  gt->ConfigMinWork(20);
  gt->ConfigMaxWork(128);
  gt->ConfigChannelMaxQueueSize(16384);
  gt->Start();

  std::mutex mu;
  std::condition_variable cv;
  std::atomic<int64_t> done{0};
  int64_t target = 0;
  auto task = [&] {
    if (done.fetch_add(1) + 1 == target) {
      std::lock_guard lk(mu);
      cv.notify_one();
    }
  };
  for (auto _ : state) {
    target += kBatch;
    for (int64_t i = 0; i < kBatch; ++i) {
      if (gt->PostTaskFunc(i % keys, task)) state.SkipWithError("post failed");
    }
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return done.load() >= target; });
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  gt->Close();
}
BENCHMARK(BM_GroupTaskThroughput)->Arg(1)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
