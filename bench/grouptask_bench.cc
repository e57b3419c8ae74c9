#include <benchmark/benchmark.h>

#include "keyed_batch.h"
#include "corekit/grouptask/group_task.h"

namespace {

// Tasks posted round-robin over range(0) keys from one thread, on a group
// task sized like the process-wide one; each iteration posts a batch and
// waits until all of it has run.
void BM_GroupTaskThroughput(benchmark::State& state) {
  const int64_t keys = state.range(0);
  auto gt = grouptask::NewGroupTask();
  gt->ConfigMinWork(20);
  gt->ConfigMaxWork(128);
  gt->ConfigChannelMaxQueueSize(16384);
  gt->Start();

  RunKeyedBatches(state, keys, [&](int64_t key, const std::function<void()>& fn) { return gt->PostTaskFunc(key, fn); });
  gt->Close();
}
BENCHMARK(BM_GroupTaskThroughput)->Arg(1)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
