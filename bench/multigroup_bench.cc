#include <benchmark/benchmark.h>

#include "keyed_batch.h"
#include "hux/goutils/utils/multi_group_task.h"

namespace {

// Tasks posted round-robin over range(1) keys from one thread on a grouped
// executor of work type range(0), with the thread counts the system gives
// that type (0: 10 to 128, 1: 20 to 128, 2: 2 to 32); each iteration posts
// a batch and waits until all of it has run.
void BM_MultiGroupThroughput(benchmark::State& state) {
  const auto type = static_cast<uint8_t>(state.range(0));
  const int64_t keys = state.range(1);
  auto task = utils::NewMultiGroupTask();
  task->ConfigWorkType(type);
  task->ConfigMinWork(type == 2 ? 2 : type == 1 ? 20 : 10).ConfigMaxWork(type == 2 ? 32 : 128);
  task->ConfigChannelMaxQueueSize(16384);
  task->Start();

  RunKeyedBatches(state, keys, [&](int64_t key, const std::function<void()>& fn) { return task->PostTaskFunc(key, fn); });
  task->Stop();
}
BENCHMARK(BM_MultiGroupThroughput)
    ->ArgNames({"type", "keys"})
    ->ArgsProduct({{0, 1, 2}, {1, 100, 10000}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
