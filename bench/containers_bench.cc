#include <benchmark/benchmark.h>

#include <string>

#include "corekit/sync_map.h"
#include "corekit/sync_queue.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/goutils/utils/mem_block_list.h"

// Steady push/pop: nodes come from and return to the shared pool.
static void BM_SyncQueuePushPop(benchmark::State& state) {
  corekit::SyncQueue q;
  for (auto _ : state) {
    q.Push(int64_t{1});
    benchmark::DoNotOptimize(q.Pop());
  }
}
BENCHMARK(BM_SyncQueuePushPop);

// A full history: every push also drops the oldest entry.
static void BM_SyncCycleListLogMsg(benchmark::State& state) {
  utils::SyncCycleList h;
  for (int i = 0; i < 1024; ++i) h.Push({int64_t{i}});
  for (auto _ : state) h.LogMsg("连接[%s]断开: %d", "127.0.0.1:2101", 42);
}
BENCHMARK(BM_SyncCycleListLogMsg);

// Small sends appended to a connection's send queue, drained block by block.
static void BM_MemBlockSyncListWritePop(benchmark::State& state) {
  auto q = utils::NewMemBlockSyncListEx(utils::NewMemBlockPool(1024), 10485760);
  const std::string chunk(200, 'x');
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) q->Write(chunk);
    while (auto b = q->PopMemBlock()) b->Release2Pool();
  }
  state.SetBytesProcessed(state.iterations() * 10 * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_MemBlockSyncListWritePop);

// A slow peer's queue: grows to range(0) KiB, then drains at once, more
// blocks than the pool keeps idle.
static void BM_MemBlockSyncListBurst(benchmark::State& state) {
  auto q = utils::NewMemBlockSyncListEx(utils::NewMemBlockPool(1024), 10485760);
  const std::string chunk(1024, 'x');
  const int64_t n = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) q->Write(chunk);
    while (auto b = q->PopMemBlock()) b->Release2Pool();
  }
  state.SetBytesProcessed(state.iterations() * n * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_MemBlockSyncListBurst)->Arg(64)->Arg(1024)->Arg(4096);

static void BM_SyncMapLoadOrStore(benchmark::State& state) {
  corekit::SyncMap m;
  for (int64_t i = 0; i < 1000; ++i) m.Store(std::to_string(i), i);
  int64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.LoadOrStore(std::to_string(i++ % 1000), int64_t{0}));
  }
}
BENCHMARK(BM_SyncMapLoadOrStore)->ThreadRange(1, 4);
