#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "hux/plg/plgnet/plug_pages.h"

namespace {

// The memory line of "/plug/status" on a heap left fragmented by many
// small blocks, every other one freed: its cost must not grow with the
// heap.
void BM_MemInfoTextFragmentedHeap(benchmark::State& state) {
  std::vector<void*> blocks(static_cast<size_t>(state.range(0)));
  for (auto& b : blocks) b = std::malloc(64 + (&b - blocks.data()) % 512);
  for (size_t i = 0; i < blocks.size(); i += 2) {
    std::free(blocks[i]);
    blocks[i] = nullptr;
  }
  for (auto _ : state) benchmark::DoNotOptimize(plgnet::MemInfoText());
  for (void* b : blocks) std::free(b);
}
BENCHMARK(BM_MemInfoTextFragmentedHeap)->Arg(1000)->Arg(1000000);

}  // namespace
